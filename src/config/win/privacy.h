#pragma once
// STA_PRVCY: the privacy notice of the record a handle stands on, one page drawn text by
// text on the default printer or into a page file for the preview, which does not keep the
// caller waiting.
#include <string>

namespace bruvano {

class Handle;

// False, without a message, when the handle is past its last record or the kind is unknown;
// false when no printer could be opened (the printer has said so). True once the page is
// done. The producers' kind is "FOR".
bool STA_PRVCY(Handle& h, bool preview, const std::string& kind);

}  // namespace bruvano
