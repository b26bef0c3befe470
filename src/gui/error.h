#pragma once
// Error objects raised by the window classes. They go to one run-time error handler that
// the shell installs at start (and tests replace); the handler answers retry (true),
// default (false) or a substitute value, or ends the program itself.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "table/value.h"

namespace bruvano::gui {

struct ErrorObject {
    int genCode = 0;        // general code of the error kind
    int osCode = 0;         // system error number, 0 when none
    int severity = 2;       // above 1 an error, 1 or less a warning
    std::string subSystem;  // "GUI", "FileXLS", ...
    int subCode = 0;
    std::string description;
    std::string fileName;
    std::string operation;
    std::vector<Value> args;
    bool canRetry = false;
    bool canDefault = false;
};

using ErrorHandler = std::function<Value(const ErrorObject&)>;

// Installs the handler; answers the previous one. An empty handler restores the default,
// which only records the error (LastError) and answers false.
ErrorHandler SetErrorHandler(ErrorHandler h);
Value RaiseError(const ErrorObject& e);
// The last error raised, whatever handler took it (diagnostics and tests).
const ErrorObject& LastError();
// Whether a handler is installed (else RaiseError only records the error).
bool HasErrorHandler();

// Where an exception goes that leaves a window's event handler (a table error inside a menu
// action, a timer, a field's check): the sink answers true to run the event again (retry) or
// false to go on as if the handler had left the event to the default processing; it may also
// end the program. With no sink the exception goes on up as it came.
using ExceptionSink = std::function<bool(std::exception_ptr)>;
ExceptionSink SetExceptionSink(ExceptionSink sink);  // answers the previous one
bool ExceptionEscaped(std::exception_ptr e);
// Runs fn, again while the sink answers retry; fallback when it answers default.
template <class Fn, class R>
R RunGuarded(Fn&& fn, R fallback) {
    for (;;) {
        try {
            return fn();
        } catch (...) {
            if (!ExceptionEscaped(std::current_exception())) return fallback;
        }
    }
}

// The GUI kit's error kinds.
enum GuiErrorCode { kNonDefinedId = 1, kDuplicatedId = 2, kCannotCreateDialog = 3, kCannotCreateWindow = 6 };
ErrorObject GuiError(int code, std::string operation);
// "No: " + the identifier right-aligned in 6 characters.
std::string IdOperation(int id);

}  // namespace bruvano::gui
