/*
 * Listens on one address, answers each connection from a script and keeps a record of it. One
 * accept thread reserves a slot per connection, picks its answer and starts a thread that reads
 * the request, plays the answer's steps, closes the socket and files the record. The mutex guards
 * the slots, the queued and default answers and the thread list; the condition variable announces
 * each finished slot. Two atomic flags end the work: draining lets the accept thread take what is
 * pending and leave, while stopping makes reads, sends, pauses and holds give up after about one
 * slice.
 */
#include "support/faketv/FakeTv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace brisvane::test {
namespace {

constexpr int SliceMs = 20;                        // how often waiting threads look at the stop flag
constexpr std::size_t MaxRecordedBytes = 1u << 20; // a runaway client cannot eat the test's memory

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, so both sides pass through unsigned char first.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The Content-Length the request announces, or 0.
std::size_t AnnouncedLength(std::string_view head)
{
    std::size_t start = 0;
    while (start < head.size()) {
        // A last line without CRLF ends at the end of the head: find then gives npos, and min
        // brings it back into range.
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        if (StartsWithNoCase(line, "content-length:")) {
            std::size_t value = 0;
            for (const char c : line.substr(15)) {
                // Characters that are not digits are skipped, which passes over the blank after
                // the colon: " 12" gives 12. Capping at every digit keeps a very long number from
                // overflowing; 99999999 ends as 1048576.
                if (c >= '0' && c <= '9')
                    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), MaxRecordedBytes);
            }
            return value;
        }
        start = end + 2;
    }
    return 0;
}

// Fills the parsed fields from Raw; true when the head and its announced body are all there.
bool ParseRequest(RecordedRequest& record)
{
    const std::size_t headEnd = record.Raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    const std::string_view raw = record.Raw;
    // The + 2 keeps the CRLF of the last header line, so each line in the head ends the same way.
    const std::string_view head = raw.substr(0, headEnd + 2);
    record.RequestLine = std::string(raw.substr(0, raw.find("\r\n")));
    const std::size_t pathStart = record.RequestLine.find(' ');
    if (pathStart != std::string::npos) {
        const std::size_t pathEnd = record.RequestLine.find(' ', pathStart + 1);
        // For "POST /a HTTP/1.1" the blanks are at 4 and 7, so two characters from 5 are taken:
        // "/a". Without a second blank the rest of the line is the path.
        record.Path = record.RequestLine.substr(pathStart + 1, pathEnd == std::string::npos ? std::string::npos
                                                                                            : pathEnd - pathStart - 1);
    }
    const std::size_t announced = AnnouncedLength(head);
    const std::string_view afterHead = raw.substr(headEnd + 4);
    // Bytes beyond the announced length stay in Raw only: with 5 announced and 8 received, Body
    // holds the first 5. A body still arriving is stored as far as it has come, and the next call
    // replaces it.
    record.Body = std::string(afterHead.substr(0, std::min(announced, afterHead.size())));
    return afterHead.size() >= announced;
}

} // namespace

RecordedRequest RecordOf(std::string raw)
{
    RecordedRequest record;
    record.Raw = std::move(raw);
    record.Complete = ParseRequest(record);
    return record;
}

// ---- Answer ----

Answer Answer::Ok()
{
    return Raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

Answer Answer::Status(int code)
{
    // The reason phrase is the word "Status" whatever the code, so Status(404) sends "HTTP/1.1 404
    // Status". The zero length tells the client that no body follows.
    return Raw("HTTP/1.1 " + std::to_string(code) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

Answer Answer::Raw(std::string bytes)
{
    Answer answer;
    answer.Send(std::move(bytes));
    return answer;
}

Answer Answer::Silent()
{
    // The request is still read and recorded first, because the steps begin only after ReadRequest
    // has succeeded.
    Answer answer;
    answer.Hold();
    return answer;
}

Answer& Answer::Send(std::string bytes)
{
    steps_.push_back({StepKind::Send, std::move(bytes), milliseconds(0)});
    return *this;
}

Answer& Answer::Pause(milliseconds delay)
{
    steps_.push_back({StepKind::Pause, {}, delay});
    return *this;
}

Answer& Answer::Drip(const std::string& bytes, std::size_t pieceSize, milliseconds gap)
{
    // A piece size of 0 would keep the loop below from advancing, so it counts as 1.
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        // The gap goes before each piece but the first, so none trails the last one: "abcde" in
        // pieces of 2 becomes "ab", pause, "cd", pause, "e". Empty bytes add no step.
        if (at > 0) Pause(gap);
        Send(bytes.substr(at, pieceSize));
    }
    return *this;
}

Answer& Answer::Hold()
{
    steps_.push_back({StepKind::Hold, {}, milliseconds(0)});
    return *this;
}

Answer& Answer::Reset()
{
    steps_.push_back({StepKind::Reset, {}, milliseconds(0)});
    return *this;
}

// ---- FakeTv ----

FakeTv::FakeTv(std::string address, std::uint16_t port)
    : address_(std::move(address)), listener_(net::Listen(address_, port)), defaultAnswer_(Answer::Ok())
{
    // The thread starts in the body, when all members it uses have been constructed. If listening
    // failed there is no thread, which is why later joins ask joinable first.
    if (listener_.Valid()) acceptor_ = std::thread(&FakeTv::AcceptLoop, this);
}

FakeTv::~FakeTv()
{
    StopEverything();
}

void FakeTv::SetDefaultAnswer(Answer answer)
{
    // Connections already accepted hold their own copy of the answer, so a change here reaches
    // only those accepted afterwards.
    const std::lock_guard lock(mutex_);
    defaultAnswer_ = std::move(answer);
}

void FakeTv::QueueAnswer(Answer answer)
{
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(answer));
}

bool FakeTv::WaitForRequests(std::size_t n, milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Counts finished connections in whatever order they finish; one that is still held or being
    // read does not count, even if it arrived first.
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.Finished; })) >= n;
    });
}

std::vector<RecordedRequest> FakeTv::Requests() const
{
    const std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> records;
    for (const Slot& slot : slots_) {
        // Records of running connections are left out, since their slots hold nothing but the time
        // of acceptance until Serve files the result.
        if (slot.Finished) records.push_back(slot.Record);
    }
    return records;
}

std::size_t FakeTv::Prepare(const std::function<bool()>& step, milliseconds deadline)
{
    const RealClock::time_point end = RealClock::now() + deadline;
    std::size_t before = 0;
    {
        const std::lock_guard lock(mutex_);
        // Remembers where this call's connections begin, so that earlier ones are neither waited
        // for nor counted.
        before = slots_.size();
    }
    bool succeeded = false;
    // The deadline is looked at only between attempts: a running step is not cut short, and a
    // deadline of zero runs none.
    while (!succeeded && RealClock::now() < end) {
        QueueAnswer(Answer::Ok());
        succeeded = step();
    }
    std::unique_lock lock(mutex_);
    // An attempt whose connection never arrived leaves its Ok behind; it must
    // not answer the request under test. Connections are accepted in order of
    // arrival, so every earlier attempt that arrived was taken before the one
    // that succeeded.
    queued_.clear();
    if (!succeeded) return 0;
    // The client may have its answer before Serve has filed the record, so success of the step
    // does not yet mean the slot is finished.
    changed_.wait_for(lock, deadline, [&] {
        return std::all_of(slots_.begin() + static_cast<std::ptrdiff_t>(before), slots_.end(),
                           [](const Slot& slot) { return slot.Finished; });
    });
    // Failed attempts that did connect are included: with 2 slots before and 5 now, the result is
    // 3.
    return slots_.size() - before;
}

std::vector<RecordedRequest> FakeTv::Finish(milliseconds bound)
{
    draining_ = true;
    // The accept thread uses the listener until it returns, so the listener may be closed only
    // after this join. The join also means no slot can be added during the wait below.
    if (acceptor_.joinable()) acceptor_.join();
    listener_.Close();
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] {
            return std::all_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.Finished; });
        });
    }
    // Connections still running after the bound, such as held ones, are cut off here. Their
    // threads file their records before they are joined, so the result includes them too.
    StopEverything();
    return Requests();
}

// May run more than once, as when Finish is followed by the destructor: the second call finds no
// joinable acceptor and an empty thread list.
void FakeTv::StopEverything()
{
    stopping_ = true;
    // The acceptor goes first; otherwise it could add a connection thread after the list has been
    // taken, and nobody would join it.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        // The threads are moved out under the lock but joined without it, because Serve needs the
        // mutex to file its record and would otherwise wait forever.
        threads.swap(connections_);
    }
    for (std::thread& thread : threads) thread.join();
}

void FakeTv::AcceptLoop()
{
    while (!stopping_) {
        if (draining_) {
            // Every connection the client has made is already queued: take them all.
            for (net::Socket socket = net::AcceptPending(listener_); socket.Valid();
                 socket = net::AcceptPending(listener_)) {
                StartConnection(std::move(socket));
            }
            return;
        }
        // The time limit brings the loop back to both flags at least every slice while no client
        // connects.
        if (net::WaitReadable(listener_, SliceMs)) {
            net::Socket socket = net::AcceptPending(listener_);
            if (socket.Valid()) StartConnection(std::move(socket));
        }
    }
}

void FakeTv::StartConnection(net::Socket socket)
{
    // One lock covers the choice of answer, the slot and the thread, so queued answers and slots
    // both follow the order of acceptance. The new thread waits at its first lock until this
    // method returns.
    const std::lock_guard lock(mutex_);
    Answer answer = defaultAnswer_;
    if (!queued_.empty()) {
        answer = std::move(queued_.front());
        queued_.pop_front();
    }
    const std::size_t slot = slots_.size();
    slots_.push_back(Slot{});
    slots_.back().Record.Accepted = RealClock::now();
    connections_.emplace_back(&FakeTv::Serve, this, std::move(socket), slot, std::move(answer));
}

void FakeTv::Serve(net::Socket socket, std::size_t slot, Answer answer)
{
    // The record is built locally so that no lock is held during socket calls. It later replaces
    // the slot's record as a whole, so the time of acceptance has to be copied over first.
    RecordedRequest record;
    {
        const std::lock_guard lock(mutex_);
        record.Accepted = slots_[slot].Record.Accepted;
    }
    // An incomplete request gets no answer, but its record is filed all the same, and waiting
    // callers are woken.
    if (ReadRequest(socket, record) && !stopping_) PlayAnswer(socket, answer, record);
    socket.Close();
    record.AnswerEnd = RealClock::now();

    const std::lock_guard lock(mutex_);
    slots_[slot].Record = std::move(record);
    slots_[slot].Finished = true;
    changed_.notify_all();
}

// Reads until the head and the announced body are in, or the client goes away.
bool FakeTv::ReadRequest(const net::Socket& socket, RecordedRequest& record)
{
    std::array<char, 4096> buffer{};
    while (!stopping_) {
        if (!net::WaitReadable(socket, SliceMs)) continue;
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        if (got.State == net::IoState::WouldBlock) continue;
        if (got.State != net::IoState::Data) {
            // A failed read is recorded like a close by the client; what had arrived is parsed
            // once more so that the record shows how far it got.
            record.ClientClosed = true;
            record.Complete = ParseRequest(record);
            return false;
        }
        const RealClock::time_point now = RealClock::now();
        // Must come before the append, as an empty Raw is what marks the first piece.
        if (record.Raw.empty()) record.FirstByte = now;
        record.LastByte = now;
        record.Raw.append(buffer.data(), got.Size);
        record.Complete = ParseRequest(record);
        // At the size limit the request counts as read although Complete may be false, so the
        // answer is still played.
        if (record.Complete || record.Raw.size() >= MaxRecordedBytes) return true;
    }
    return false;
}

// Plays the script; false when the client went away or the TV is stopping.
bool FakeTv::PlayAnswer(net::Socket& socket, const Answer& answer, RecordedRequest& record)
{
    for (const Answer::Step& step : answer.Steps()) {
        switch (step.Kind) {
        case Answer::StepKind::Send:
            // Each Send step overwrites the time, so the last one played remains.
            record.LastAnswerPiece = RealClock::now();
            if (!SendAll(socket, step.Bytes)) return false;
            break;
        case Answer::StepKind::Pause:
            if (!PauseFor(step.Delay)) return false;
            break;
        case Answer::StepKind::Hold:
            // Hold and Reset both end the script; steps placed after them are not played.
            HoldUntilClientLeaves(socket, record);
            return true;
        case Answer::StepKind::Reset:
            CollectLeftovers(socket, record);
            socket.CloseWithReset();
            return true;
        }
    }
    // Anything the client sent after its request is part of the record, and
    // reading it keeps the orderly close from turning into a reset.
    CollectLeftovers(socket, record);
    return true;
}

bool FakeTv::SendAll(const net::Socket& socket, std::string_view bytes)
{
    return net::SendAll(socket, bytes, stopping_, SliceMs);
}

bool FakeTv::PauseFor(milliseconds delay)
{
    const RealClock::time_point end = RealClock::now() + delay;
    while (!stopping_) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - RealClock::now());
        // The cast drops fractions, so less than a millisecond left counts as done. A pause of 50
        // ms is slept in slices of about 20, 20 and 10 to notice a stop in between.
        if (left <= milliseconds(0)) return true;
        std::this_thread::sleep_for(std::min(left, milliseconds(SliceMs)));
    }
    return false;
}

void FakeTv::HoldUntilClientLeaves(const net::Socket& socket, RecordedRequest& record)
{
    std::array<char, 4096> buffer{};
    while (!stopping_) {
        if (!net::WaitReadable(socket, SliceMs)) continue;
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        if (got.State == net::IoState::WouldBlock) continue;
        if (got.State != net::IoState::Data) {
            record.ClientClosed = true;
            return;
        }
        // Past the limit bytes are still read but dropped, so that the client's close behind them
        // is noticed.
        if (record.Raw.size() < MaxRecordedBytes) record.Raw.append(buffer.data(), got.Size);
    }
}

void FakeTv::CollectLeftovers(const net::Socket& socket, RecordedRequest& record)
{
    std::array<char, 4096> buffer{};
    for (;;) {
        // Does not wait: it takes what has already arrived and returns as soon as a read would
        // block.
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        if (got.State == net::IoState::Data) {
            if (record.Raw.size() < MaxRecordedBytes) record.Raw.append(buffer.data(), got.Size);
            continue;
        }
        if (got.State != net::IoState::WouldBlock) record.ClientClosed = true;
        return;
    }
}

} // namespace brisvane::test
