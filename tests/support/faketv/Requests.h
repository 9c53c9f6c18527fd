// The requests a television must see, written out in full, and one short
// line per request for comparing what a television was sent.
#pragma once

#include <string>
#include <vector>

#include "support/faketv/FakeTv.h"

namespace brisvane::test {

// The whole request: request line, the six header lines in their order, the
// empty line and the body.
std::string ExpectedWire(const std::string& host, const std::string& path, const std::string& body);

inline const std::string XmlHead = R"(<?xml version="1.0" encoding="utf-8"?>)";
std::string PairingHelloBody(const std::string& key);
std::string ShowKeyBody();
std::string KeyInputBody(int code);
std::string CursorBody();
std::string DragModeBody(bool on);
std::string TouchMoveBody(int x, int y);
std::string TouchClickBody();

// One line per request: "hello 246810", "showKey", "key 20", "cursor",
// "drag true", "move 10,-3" or "click" when the path and the whole body are
// exactly the ones above; otherwise "other <path> <body>", so that a mismatch
// shows in full.
std::string Describe(const RecordedRequest& request);
std::vector<std::string> Describe(const std::vector<RecordedRequest>& requests);

// The line Describe gives for the key `code`.
inline std::string Key(int code)
{
    return "key " + std::to_string(code);
}

// The Host header's name, without its port: whom the request was meant for.
std::string HostOf(const RecordedRequest& request);

} // namespace brisvane::test
