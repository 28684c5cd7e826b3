/*
 * Tests the framing layer over a Unix socket pair. One end acts as the agent's connection, read
 * through FrameReader and written with write_frame. The other end is a raw socket standing in for
 * the terminal, which sends bytes and inspects what arrives. The tests cover the header each
 * framing writes, round trips, bare XML messages, length limits and their error texts, EOF,
 * deadlines, and log lines. The log lines are captured in log_ through the OpiShared log callback.
 */
#include "opi/framing/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "opi/os_error.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Has a ">" inside an attribute value, a comment and CDATA that holds "</A>". A scanner that
// stopped at the first ">" or the first "</A>" would end early, because only the last "</A>"
// closes the root.
constexpr std::string_view kPartExample =
    "<?xml version='1.0'?><A x='a>b'><!-- > --><![CDATA[</A>]]><B/></A>";

// One connection as the link sees it: our end inside a FrameReader (and the descriptor that
// write_frame sends on), the terminal's end as a plain socket.
class FrameLink : public testing::Test {
  protected:
    // fds[0] is the terminal's end and fds[1] belongs to the reader. The 10-second deadline is
    // long enough for every test except the ones that set their own.
    FrameLink() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peer_.reset(fds[0]);
        reader_ = std::make_unique<FrameReader>(UniqueFd(fds[1]));
        reader_->set_deadline(Clock::now() + 10s);
        timeval timeout{10, 0};  // a broken test fails instead of hanging
        ::setsockopt(peer_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Collects every log line, so tests can check both the count and the exact text.
        opi_->log_callback =
            LogCallback([this](std::string_view line) { log_.emplace_back(line); });
    }

    // Tests call this before writing or reading whenever they need a framing other than the
    // default.
    void set_framing(std::string framing) { opi_->state.framing = std::move(framing); }

    // The terminal sends bytes (all of them, blocking).
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(peer_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The terminal sends from a thread of its own: for more than the socket holds, or in pieces.
    void send_in_background(std::vector<std::string> pieces) {
        // The thread keeps sending while the test reads, which avoids a deadlock once the data is
        // more than the socket buffer holds. A failed send ends the thread quietly, and TearDown
        // joins it.
        sender_ = std::thread([this, pieces = std::move(pieces)] {
            for (const auto& piece : pieces) {
                std::string_view rest = piece;
                while (!rest.empty()) {
                    const ssize_t n = ::send(peer_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
                    if (n <= 0) return;
                    rest.remove_prefix(static_cast<std::size_t>(n));
                }
                // Lets the reader run dry between pieces, so each piece is a receive of its own.
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    // What the terminal receives: exactly `count` bytes.
    std::string receive(std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::recv(peer_.get(), bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    // MSG_DONTWAIT with EAGAIN means the socket is open and empty. A closed peer returns 0
    // instead, so this gives false.
    bool terminal_has_nothing_waiting() {
        char byte;
        return ::recv(peer_.get(), &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }

    Expected<std::string> read() { return read_frame(*opi_, *reader_); }
    std::optional<std::string> write(std::string_view message) {
        // Writes on the reader's own descriptor, so the bytes arrive at peer_ for receive to
        // check.
        return write_frame(*opi_, reader_->fd(), message);
    }

    // Joined before the fixture's sockets are closed, so the sender never uses a closed
    // descriptor.
    void TearDown() override {
        if (sender_.joinable()) sender_.join();
    }

    std::shared_ptr<OpiShared> opi_ = std::make_shared<OpiShared>();
    std::vector<std::string> log_;
    UniqueFd peer_;
    std::unique_ptr<FrameReader> reader_;
    std::thread sender_;
};

// Builds a message whose total length is size, where 7 counts "<A>" and "</A>". For example,
// xml_of_size(10) gives "<A>xxx</A>". size must be at least 7.
std::string xml_of_size(std::size_t size) {
    std::string xml = "<A>";
    xml.append(size - 7, 'x');
    return xml + "</A>";
}

// Big-endian four bytes: be32(600) gives 00 00 02 58, the same bytes as the len4 header in the
// cases below.
std::string be32(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// --- writing ---------------------------------------------------------------------------------

struct HeaderCase {
    std::string framing;
    std::string header;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.framing;
}

class FrameWrite : public FrameLink, public testing::WithParamInterface<HeaderCase> {};

// The terminal must receive exactly the header followed by the message, with nothing after it. The
// single log line names the framing in parentheses.
TEST_P(FrameWrite, SendsTheHeaderOfItsFramingThenTheMessageAndLogsItFirst) {
    set_framing(GetParam().framing);
    const std::string message = xml_of_size(600);

    EXPECT_EQ(write(message), std::nullopt);

    EXPECT_EQ(receive(GetParam().header.size() + 600), GetParam().header + message);
    EXPECT_TRUE(terminal_has_nothing_waiting());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "[OPI] >>> (" + GetParam().framing + ") " + message);
}

// "geen" writes no header at all. An unrecognised framing such as "anders" gets the same
// big-endian four-byte header as len4.
INSTANTIATE_TEST_SUITE_P(FrameEachFraming, FrameWrite,
                         testing::Values(HeaderCase{"len4", std::string("\x00\x00\x02\x58", 4)},
                                         HeaderCase{"len4le", std::string("\x58\x02\x00\x00", 4)},
                                         HeaderCase{"len2", std::string("\x02\x58", 2)},
                                         HeaderCase{"geen", ""},
                                         HeaderCase{"anders", std::string("\x00\x00\x02\x58", 4)}),
                         [](const auto& info) { return info.param.framing; });

// 65,535 bytes is the largest length a two-byte header holds (ff ff). One byte more is refused
// before anything is sent, yet it is still logged.
TEST_F(FrameLink, WriteUnderLen2RefusesAMessageItsHeaderCannotHold) {
    set_framing("len2");
    ASSERT_EQ(write(xml_of_size(65'535)), std::nullopt);
    EXPECT_EQ(receive(2), "\xff\xff");
    EXPECT_EQ(receive(65'535).size(), 65'535u);

    const auto error = write(xml_of_size(65'536));

    EXPECT_EQ(error, "bericht van 65536 bytes past niet in de kop van len2 (hoogstens 65535)");
    EXPECT_TRUE(terminal_has_nothing_waiting());
    EXPECT_EQ(log_.size(), 2u);  // the refused message is in the log all the same
}

// With no framing set, the log shows len4, the framing a fresh OpiShared uses. A write to a closed
// peer returns the system text for EPIPE and does not raise a signal.
TEST_F(FrameLink, WriteToAClosedConnectionGivesTheSystemTextAndTheLogLine) {
    peer_.reset();
    EXPECT_EQ(write("<A/>"), os_error_text(EPIPE));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "[OPI] >>> (len4) <A/>");
}

// Invalid UTF-8 is logged as U+FFFD in both directions. The lone 0xff sent out and the cut-off
// sequence received in are each replaced by one U+FFFD.
TEST_F(FrameLink, LogsInvalidUtf8WithReplacementCharacters) {
    set_framing("geen");
    ASSERT_EQ(write("<A>\xff</A>"), std::nullopt);
    send("<A>\xe2\x82</A>");
    ASSERT_TRUE(read());
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0], "[OPI] >>> (geen) <A>\xef\xbf\xbd</A>");
    EXPECT_EQ(log_[1], "[OPI] <<< <A>\xef\xbf\xbd</A>");
}

// --- reading ---------------------------------------------------------------------------------

class FrameRoundTrip : public FrameLink, public testing::WithParamInterface<std::string> {};

// Two messages in one stream check that the second one starts exactly where the first one's length
// ended.
TEST_P(FrameRoundTrip, ReadsBackWhatWasWritten) {
    set_framing(GetParam());
    const std::string message = xml_of_size(600);
    // Written from the terminal's end, so that our reader reads what write_frame made.
    ASSERT_EQ(write_frame(*opi_, peer_.get(), message), std::nullopt);
    ASSERT_EQ(write_frame(*opi_, peer_.get(), "<B/>"), std::nullopt);

    const auto first = read();
    const auto second = read();

    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, message);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "<B/>");
    EXPECT_EQ(log_.back(), "[OPI] <<< <B/>");
}

INSTANTIATE_TEST_SUITE_P(FrameEachFraming, FrameRoundTrip,
                         testing::Values("len4", "len4le", "len2", "geen"));

class FrameBareXml : public FrameLink, public testing::WithParamInterface<std::string> {};

// A first byte of "<" selects bare XML whatever the framing. The trailing <C/> proves that the
// scan stops at the root's end and not at an earlier ">".
TEST_P(FrameBareXml, EndsAtTheEndTagOfTheRootWhateverTheFraming) {
    set_framing(GetParam());
    send(std::string(kPartExample) + "<C/>");

    const auto first = read();
    const auto second = read();

    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, kPartExample);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "<C/>");
}

INSTANTIATE_TEST_SUITE_P(FrameEachFraming, FrameBareXml,
                         testing::Values("len4", "len4le", "len2", "geen"));

// Under "geen", a first byte other than "<" is read as a four-byte big-endian header.
TEST_F(FrameLink, ReadUnderGeenTakesABigEndianHeaderBeforeAMessageWithoutAngleBracket) {
    set_framing("geen");
    send(be32(3) + "abc");
    const auto message = read();
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(*message, "abc");
}

// The first-byte check happens before the framing is consulted. A len4le header whose low byte is
// 0x3C is therefore taken as the start of bare XML, and its bytes end up inside the message.
TEST_F(FrameLink, ReadUnderLen4leTakesAHeaderStartingWith0x3CForBareXml) {
    set_framing("len4le");
    const std::string message = "<A>" + std::string(53, ' ') + "</A>";  // 60 = 0x3C bytes
    const std::string header("\x3c\x00\x00\x00", 4);
    send(header + message);

    const auto read_back = read();

    // The header's "<" opened a tag that its first ">" closed; the root's end tag ends it all.
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(*read_back, header + message);
}

// A line feed after bare XML is not skipped. Read as the first header byte, it gives 0a 00 00 04,
// which is 167772164 in big-endian and far over the limit. The error then quotes the bytes that
// followed.
TEST_F(FrameLink, ReadTakesALineFeedAfterBareXmlAsTheNextHeadersFirstByte) {
    send("<A/>\n" + std::string("\x00\x00\x04<B/>", 7));

    const auto first = read();
    const auto second = read();

    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "<A/>");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(),
              "ongeldige berichtlengte 167772164 (kop 0a 00 00 04, daarna \"<B/>\")");
}

// Length-prefixed and bare messages mixed in one write. "<C>" shows that a length-prefixed body
// does not have to be well-formed XML.
TEST_F(FrameLink, ReadsSeveralMessagesFromOneWrite) {
    send(be32(4) + "<A/>" + be32(1) + "x" + "<B></B>" + be32(3) + "<C>");
    for (const std::string expected : {"<A/>", "x", "<B></B>", "<C>"}) {
        const auto message = read();
        ASSERT_TRUE(message) << message.error();
        EXPECT_EQ(*message, expected);
    }
}

// The header arrives split across two receives, 00 00 then 00 0c, which is 12, the length of
// "<A>hello</A>". The ">" inside the attribute of <B> also arrives in a piece of its own.
TEST_F(FrameLink, ReadsOneMessageArrivingInPieces) {
    send_in_background({std::string("\x00\x00", 2), std::string("\x00\x0c<A>", 5), "hello", "</A",
                        ">", "<B", " x='>'", "/>"});
    const auto first = read();
    const auto second = read();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "<A>hello</A>");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "<B x='>'/>");
}

// A message of exactly MAX_MESSAGE_LENGTH is accepted, and the message after it is still framed
// correctly. The EXPECT_TRUE with == avoids printing a megabyte of text on failure.
TEST_F(FrameLink, ReadsTheLargestMessageAndWhatFollowsIt) {
    const std::string message = xml_of_size(MAX_MESSAGE_LENGTH);
    send_in_background({be32(MAX_MESSAGE_LENGTH) + message + be32(4) + "<B/>"});

    const auto first = read();
    const auto second = read();

    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(*first == message);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "<B/>");
}

// The bare message is refused as soon as its size passes the limit. The count in the error is one
// more than MAX_MESSAGE_LENGTH, and "geen" stands in for the missing header.
TEST_F(FrameLink, ReadsTheLargestBareMessageAndRefusesOneByteMore) {
    const std::string largest = xml_of_size(MAX_MESSAGE_LENGTH);
    const std::string endless = "<A>" + std::string(MAX_MESSAGE_LENGTH, 'x');
    send_in_background({largest, endless});

    const auto first = read();
    const auto second = read();

    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(*first == largest);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("ongeldige berichtlengte 1048577 (kop geen, daarna \""))
        << second.error();
}

// error is the exact text expected back. left_in_buffer is what reader_->buffered() must still
// hold after the refusal, which is the bytes that came after the header.
struct LengthCase {
    std::string framing;
    std::string bytes;
    std::string error;
    std::string left_in_buffer;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.framing << " " << testing::PrintToString(c.bytes);
}

class FrameLengthError : public FrameLink, public testing::WithParamInterface<LengthCase> {};

// The error quotes the bytes that came after the header, and those bytes stay buffered for
// inspection.
TEST_P(FrameLengthError, ShowsTheHeaderAndWhatFollowedIt) {
    set_framing(GetParam().framing);
    send(GetParam().bytes);

    const auto message = read();

    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), GetParam().error);
    EXPECT_EQ(reader_->buffered(), GetParam().left_in_buffer);  // the header stays consumed
}

INSTANTIATE_TEST_SUITE_P(
    FrameHeaders, FrameLengthError,
    testing::Values(LengthCase{"len4", std::string(4, '\0'),
                               "ongeldige berichtlengte 0 (kop 00 00 00 00, daarna \"\")", ""},
                    LengthCase{"len4", be32(1'048'577) + "<A x=\"1\">\n\t\x01",
                               "ongeldige berichtlengte 1048577 (kop 00 10 00 01, daarna "
                               "\"<A x=\\\"1\\\">\\n\\t\\u{1}\")",
                               "<A x=\"1\">\n\t\x01"},
                    LengthCase{"len4le", "\xff\xff\xff\xff" + std::string("a\\b'\r\x00\xff", 7),
                               "ongeldige berichtlengte 4294967295 (kop ff ff ff ff, daarna "
                               "\"a\\\\b'\\r\\0\xef\xbf\xbd\")",
                               std::string("a\\b'\r\x00\xff", 7)},
                    LengthCase{"len2", std::string("\x00\x00", 2),
                               "ongeldige berichtlengte 0 (kop 00 00, daarna \"\")", ""},
                    LengthCase{"geen", be32(2'000'000),
                               "ongeldige berichtlengte 2000000 (kop 00 1e 84 80, daarna \"\")",
                               ""}));

struct EofCase {
    std::string name;
    std::string bytes;
    std::string error;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const EofCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameEof : public FrameLink, public testing::WithParamInterface<EofCase> {};

// SHUT_WR makes the reader see end of stream while the socket stays open. "EOF" is given only
// before a message's first byte, and any later close gives "unexpected EOF".
TEST_P(FrameEof, TellsAClosedConnectionFromACutMessage) {
    send(GetParam().bytes);
    ::shutdown(peer_.get(), SHUT_WR);
    const auto message = read();
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), GetParam().error);
}

// In InsideAComment, the <A/> sits inside an unclosed comment, so it does not complete a root
// element.
INSTANTIATE_TEST_SUITE_P(
    FrameCloses, FrameEof,
    testing::Values(EofCase{"BeforeAnything", "", "EOF"},
                    EofCase{"InsideTheHeader", std::string("\x00\x00", 2), "unexpected EOF"},
                    EofCase{"InsideTheBody", be32(10) + "<A>", "unexpected EOF"},
                    EofCase{"InsideBareXml", "<A><B/>", "unexpected EOF"},
                    EofCase{"InsideAComment", "<!-- <A/>", "unexpected EOF"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FrameLink, ReadAfterTheLastMessageGivesEof) {
    send("<A/>");
    ::shutdown(peer_.get(), SHUT_WR);
    ASSERT_TRUE(read());
    const auto after = read();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "EOF");
}

// A deadline that has already passed fails before anything is received. The buffer stays empty and
// <A/> stays in the socket, so the read after a new deadline gets it.
TEST_F(FrameLink, AnExpiredDeadlineTimesOutWithoutReceiving) {
    send("<A/>");
    reader_->set_deadline(Clock::now() - 1ms);

    const auto late = read();

    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "i/o timeout");
    EXPECT_TRUE(reader_->buffered().empty());
    reader_->set_deadline(Clock::now() + 10s);
    const auto message = read();
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(*message, "<A/>");
}

// Nothing is sent, so the receive timeout set from the 100 ms remaining ends the wait.
TEST_F(FrameLink, ADeadlineThatPassesWhileWaitingTimesOut) {
    reader_->set_deadline(Clock::now() + 100ms);
    const auto nothing = read();
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), "i/o timeout");
}

// The deadline passes while the body is still missing 7 bytes. This gives the timeout text, not
// "unexpected EOF", because the peer is still open.
TEST_F(FrameLink, ADeadlineThatPassesInsideABodyTimesOut) {
    send(be32(10) + "<A>");
    reader_->set_deadline(Clock::now() + 100ms);
    const auto cut = read();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "i/o timeout");
}

// peek pulls at least the first piece into the buffer. The 20,000-byte read then drains the buffer
// before receiving the rest, and the three reads (20,000 + 9,999 + 1) must rebuild all 30,000
// bytes in order.
TEST_F(FrameLink, ReadFullTakesBufferedBytesThenReceivesTheRest) {
    std::string stream;
    for (int i = 0; i < 30'000; ++i) stream += static_cast<char>('a' + i % 26);
    send_in_background({stream.substr(0, 100), stream.substr(100)});

    ASSERT_EQ(reader_->peek().value(), 'a');  // 100 bytes (or more) now sit in the buffer
    const auto big = reader_->read_full(20'000);
    const auto small = reader_->read_full(9'999);
    const auto last = reader_->read_full(1);

    ASSERT_TRUE(big && small && last);
    EXPECT_TRUE(*big + *small + *last == stream);
}

// The three timeout errnos map to the deadline text. Any other errno is passed to os_error_text,
// whose format is the system message followed by "(os error N)".
TEST(FrameIoErrorText, CallsTimeOutsTimeOutsAndNamesEverythingElse) {
    EXPECT_EQ(io_error_text(EAGAIN), "i/o timeout");
    EXPECT_EQ(io_error_text(EWOULDBLOCK), "i/o timeout");
    EXPECT_EQ(io_error_text(ETIMEDOUT), "i/o timeout");
    EXPECT_EQ(io_error_text(ECONNRESET), "Connection reset by peer (os error 104)");
}

}  // namespace
}  // namespace brisko
