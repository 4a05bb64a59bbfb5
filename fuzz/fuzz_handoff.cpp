// The hand-off request parser on arbitrary bytes, fed whole and in two pieces as a socket
// delivers them; a request it accepts must survive encoding and parsing again.
#include "FuzzSupport.h"

#include "platform/SingleInstance.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    const QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
    HandOffMessage message;
    const HandOffParse whole = parseHandOff(received, message);
    HandOffMessage part;
    parseHandOff(received.left(received.size() / 2), part);
    if (whole == HandOffParse::Complete) {
        HandOffMessage again;
        if (parseHandOff(encodeHandOff(message), again) != HandOffParse::Complete
            || again.dwData != message.dwData || again.data != message.data || again.token != message.token)
            __builtin_trap();
    }
    return 0;
}
