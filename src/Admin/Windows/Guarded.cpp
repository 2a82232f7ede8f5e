#include "Guarded.h"

#include "Commands.h"
#include "VbError.h"

#include <cstdlib>

namespace varkel::admin {

void failAndExit(ConsoleContext& context, QWidget* parent, const QString& text) {
    try {
        shutDownCommand(context.library);
    } catch (...) {
        // The program ends anyway; the message below says why.
    }
    context.dialogs.fatal(parent, text);
    std::abort();  // fatal() does not come back
}

void failAndExit(ConsoleContext& context, QWidget* parent, const std::exception& failure) {
    if (const auto* error = dynamic_cast<const platform::VbError*>(&failure))
        failAndExit(context, parent, shared::runTimeErrorText(error->number(), error->detail()));
    failAndExit(context, parent, QString::fromUtf8(failure.what()));
}

}  // namespace varkel::admin
