/*
 * Turns a system error code into readable text and throws it as an exception.
 */
#include "ui/SystemError.h"

#include <stdexcept>

namespace brisvane::ui {

std::string SystemMessage(DWORD error)
{
    // The system allocates the buffer and stores its address here, hence the cast of a pointer's
    // address; LocalFree releases it after the copy.
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied.", so the text can end a longer message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "System error " + std::to_string(error);
    return message;
}

void ThrowSystemError(DWORD error, const std::string& what)
{
    throw std::runtime_error(what + ": " + SystemMessage(error));
}

} // namespace brisvane::ui
