#pragma once
// Error objects raised by the window classes. They go to one run-time error handler that
// the shell installs at start (and tests replace); the handler answers retry (true),
// default (false) or a substitute value, or ends the program itself.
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

// The GUI kit's error kinds.
enum GuiErrorCode { kNonDefinedId = 1, kDuplicatedId = 2, kCannotCreateDialog = 3, kCannotCreateWindow = 6 };
ErrorObject GuiError(int code, std::string operation);
// "No: " + the identifier right-aligned in 6 characters.
std::string IdOperation(int id);

}  // namespace bruvano::gui
