// The properties the fuzz targets check. Each check runs one input and returns
// what went wrong, or an empty text; the libFuzzer entry points abort on a
// complaint, and the corpus replay test reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisvane::fuzz {

// Input: byte 0 holds the end-of-stream flag (bit 3) and the number of piece
// sizes that follow (bits 0-2); each such byte plus one is the size of a piece,
// used in turn. The rest is the answer, fed in those pieces.
std::string CheckAnswerReader(const std::uint8_t* data, std::size_t size);

// Input: byte 0 as for CheckAnswerReader, its bits 4-7 also the high bits of
// the body cap whose low byte is byte 1; then the piece sizes and the answer,
// read by a reader that keeps the body under the limits a description fetch sets.
std::string CheckAnswerReaderBody(const std::uint8_t* data, std::size_t size);

// Input: a script of steps for a find session on the network in memory, each
// an operation byte (bits 0-2: what happens; bit 3: which interface; bits
// 4-7: which sender) and its operands: a datagram of the script's bytes, a
// well-formed answer, answer bytes or a description on a connection, a
// connection failing, closing or taking bytes, time passing.
std::string CheckFindSession(const std::uint8_t* data, std::size_t size);

// Input: byte 0 says whether the settings key exists (bit 0) and may be opened
// (bit 1); then, for each of the six stored values, a flags byte (present,
// type, whether the bytes are sealed as a protected key) and a length byte,
// followed by that many data bytes (fewer when the input ends).
std::string CheckSettingsLoad(const std::uint8_t* data, std::size_t size);

// Input: byte 0 chooses the sender: bit 0 set, the host text of the first
// "http://" URL in the datagram; clear, bytes 1-4 as a dotted address. The
// datagram follows byte 4.
std::string CheckSsdpAnswer(const std::uint8_t* data, std::size_t size);

// Input: the description document itself.
std::string CheckDeviceDescription(const std::uint8_t* data, std::size_t size);

// Input: byte 0 holds the number of piece sizes that follow (bits 0-2) and a
// count of 4096-byte runs of 'x' appended to the request (bits 3-7); each such
// byte plus one is the size of a piece, used in turn. The rest is the request
// that tvsim's reader takes in those pieces.
std::string CheckRequestReader(const std::uint8_t* data, std::size_t size);

// Input: byte 0 chooses the path the envelope is posted to; the rest is the
// body handed to tvsim's envelope parser.
std::string CheckEnvelope(const std::uint8_t* data, std::size_t size);

// Input: what a client sends tvsim's page server; also the text put into a
// JSON string of its state document.
std::string CheckPageRequest(const std::uint8_t* data, std::size_t size);

} // namespace brisvane::fuzz
