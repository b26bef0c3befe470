/*
 * Keeps the process-wide error handler, the last error raised and the exception sink in file-level
 * globals, swaps handlers in and out, and builds the GUI kit's error objects. RaiseError records
 * the error before dispatching it, so LastError holds it whatever the handler does.
 */
#include "gui/error.h"

#include <cstdio>

namespace bruvano::gui {
namespace {
ErrorHandler g_handler;
ErrorObject g_last;
ExceptionSink g_sink;
}  // namespace

ErrorHandler SetErrorHandler(ErrorHandler h) {
    ErrorHandler old = std::move(g_handler);
    g_handler = std::move(h);
    return old;
}

Value RaiseError(const ErrorObject& e) {
    g_last = e;
    if (g_handler) return g_handler(e);
    return Value(false);
}

const ErrorObject& LastError() { return g_last; }
bool HasErrorHandler() { return static_cast<bool>(g_handler); }

ExceptionSink SetExceptionSink(ExceptionSink sink) {
    ExceptionSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

bool ExceptionEscaped(std::exception_ptr e) {
    // With no sink the exception is thrown again from here, so RunGuarded's caller sees it leave
    // as it came.
    if (!g_sink) std::rethrow_exception(e);
    return g_sink(e);
}

ErrorObject GuiError(int code, std::string operation) {
    ErrorObject e;
    e.subSystem = "GUI";
    e.subCode = code;
    e.severity = 2;
    switch (code) {
        case kNonDefinedId: e.description = "Non defined Id"; break;
        case kDuplicatedId: e.description = "Duplicated Id"; break;
        case kCannotCreateDialog: e.description = "Cannot create Dialog Box"; break;
        // Codes 4 and 5 have no named constant, and any code not listed leaves the description
        // empty.
        case 4: e.description = "Memory Low"; break;
        case 5: e.description = "GPF occurred"; break;
        case kCannotCreateWindow: e.description = "Cannot create window or control"; break;
        default: break;
    }
    e.operation = std::move(operation);
    return e;
}

std::string IdOperation(int id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "No: %6d", id);
    return buf;
}

}  // namespace bruvano::gui
