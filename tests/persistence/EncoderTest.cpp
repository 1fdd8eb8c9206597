// The three text encoders: the vectors of each code, output cut at a
// caller's capacity (buffers that end at a page nothing may touch), the own
// storage growing in steps and handed out by Take, text as UTF-8, and
// random round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "persistence/KVBase64Encoder.h"
#include "persistence/KVBinaryEncoder.h"
#include "persistence/KVQPEncoder.h"

namespace {

typedef std::vector<BYTE> Bytes;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

// Room for any coding of n bytes: quoted-printable triples a byte, and every
// line adds its break.
LONG RoomFor(size_t n) { return static_cast<LONG>(4 * n + 64); }

// One call into a caller's buffer that holds any result.
Bytes Coded(CKVEncBase& encoder, const Bytes& input, bool encode) {
    Bytes output(RoomFor(input.size()));
    const LONG length = static_cast<LONG>(input.size());
    const LONG room = static_cast<LONG>(output.size());
    const LONG n = encode ? encoder.Encode(input.data(), length, output.data(), room)
                          : encoder.Decode(input.data(), length, output.data(), room);
    output.resize(n > 0 ? n : 0);
    return output;
}

Bytes Encoded(CKVEncBase& encoder, const Bytes& input) { return Coded(encoder, input, true); }
Bytes Decoded(CKVEncBase& decoder, const Bytes& input) { return Coded(decoder, input, false); }

// What the own storage holds after one call, handed out by Take.
Bytes Taken(CKVEncBase& encoder, bool encoded) {
    Bytes output(encoder.Length());
    const LONG n = encoded ? encoder.TakeEncoded(output.data(), static_cast<LONG>(output.size()))
                           : encoder.TakeDecoded(output.data(), static_cast<LONG>(output.size()));
    EXPECT_EQ(n, static_cast<LONG>(output.size()));
    return output;
}

// Encoders with the options that the system never changes.
class CrLfBase64Encoder : public CKVBase64Encoder {
public:
    CrLfBase64Encoder() { m_crlf = true; }
};

class MailQPEncoder : public CKVQPEncoder {
public:
    void Escape(bool crlf) {
        m_escapeFrom = true;
        m_escapeDot = true;
        m_crlf = crlf;
    }
};

// ------------------------------------------------------------------ Base64

TEST(Base64Test, Vectors) {
    const std::string line54 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1";
    struct Case {
        Bytes input;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x4D}, "TQ=="},
        {{0x4D, 0x61}, "TWE="},
        {{0x4D, 0x61, 0x6E}, "TWFu"},
        {Counting(54), line54 + "\n"},
        {Counting(55), line54 + "\nNg=="},
        {Counting(57), line54 + "\nNjc4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CKVBase64Encoder encoder;
        EXPECT_EQ(TextOf(Encoded(encoder, c.input)), c.text);
        // The own storage holds the same.
        EXPECT_EQ(encoder.Encode(c.input.data(), static_cast<LONG>(c.input.size()), nullptr, 0),
                  static_cast<LONG>(c.text.size()));
        EXPECT_EQ(TextOf(Taken(encoder, true)), c.text);
        EXPECT_EQ(Decoded(encoder, BytesOf(c.text)), c.input);
    }
    EXPECT_EQ(Base64EncodedLength(54), 72) << "without the line break";
    EXPECT_EQ(Base64EncodedLength(55), 76);
    EXPECT_EQ(Base64EncodedLength(0), 0);
    EXPECT_EQ(Base64DecodedLength(4), 3);
    EXPECT_EQ(Base64DecodedLength(5), 6);
}

TEST(Base64Test, DecodingSkipsBlanksEndsAtPaddingAndStopsAtOtherCharacters) {
    const Bytes man = {0x4D, 0x61, 0x6E};
    struct Case {
        std::string text;
        Bytes bytes;
        bool failed;
    };
    // clang-format off
    const Case cases[] = {
        {"TWFu", man, false},
        {"TW Fu", man, false},
        {"TW\nFu", man, false},
        {"TW\r\n\t\fFu", man, false},
        {"TWFu=QUJD", man, false},
        {"TWE=", {0x4D, 0x61}, false},
        {"TW*u", {0x4D}, true},
        {"TW\vFu", {0x4D}, true},
        {"TW\x80u", {0x4D}, true},
        {"TWF", {0x4D, 0x61}, false},  // a group cut short gives what it completed
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        CKVBase64Encoder decoder;
        EXPECT_EQ(Decoded(decoder, BytesOf(c.text)), c.bytes);
        EXPECT_EQ(decoder.DecodeFailed(), c.failed);
    }
}

// A caller's buffer must hold what the text can decode to; the own storage
// grows instead.
TEST(Base64Test, DecodingRoom) {
    CKVBase64Encoder decoder;
    GuardedBuffer two(2);
    two.Data()[0] = two.Data()[1] = 0xCD;
    EXPECT_EQ(decoder.Decode(BytesOf("TWFu").data(), 4, two.Data(), 2), 0);
    EXPECT_EQ(two.Data()[0], 0xCD);
    EXPECT_EQ(two.Data()[1], 0xCD);

    const Bytes block = Counting(5000);
    CKVBase64Encoder encoder;
    const Bytes text = Encoded(encoder, block);
    ASSERT_GT(text.size(), 1653u) << "longer than the first reservation could take";
    EXPECT_EQ(decoder.Decode(text.data(), static_cast<LONG>(text.size()), nullptr, 0), 5000);
    Bytes small(4999, 0xCD);
    EXPECT_EQ(decoder.TakeDecoded(small.data(), 4999), -1);
    EXPECT_EQ(small, Bytes(4999, 0xCD)) << "nothing copied";
    EXPECT_EQ(Taken(decoder, false), block);
}

// ------------------------------------------------------------- hexadecimal

TEST(HexadecimalTest, Vectors) {
    CKVBinaryEncoder encoder;
    EXPECT_EQ(TextOf(Encoded(encoder, {0x00, 0xAB, 0xFF})), "00ABFF");
    EXPECT_EQ(TextOf(Encoded(encoder, {})), "");
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"00ABFF", {0x00, 0xAB, 0xFF}},
        {"00abff", {0x00, 0xAB, 0xFF}},
        {"ABC", {0xAB, 0xC0}},  // an odd last digit is a high nibble
        {"ABCx", {0xAB}},       // a pair with a non-digit ends the data
        {"ABxC", {0xAB}},
        {"ABx", {0xAB}},
        {"zz00", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decoded(encoder, BytesOf(c.text)), c.bytes);
    }
}

// ---------------------------------------------------------- quoted-printable

TEST(QuotedPrintableTest, EncodingVectors) {
    const std::string a71(71, 'a');
    struct Case {
        std::string input;
        std::string text;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"a=b", "a=3Db\n"},
        {"x ", "x=20\n"},
        {"x\t", "x=09\n"},
        {"x \ny", "x=20\ny\n"},
        {"a\r\nb", "a\nb\n"},
        {"\xE9t\xE9", "=E9t=E9\n"},
        {std::string(100, 'a'), a71 + "=\n" + std::string(29, 'a') + "\n"},
        // A break after the last blank that leaves room for the "=".
        {std::string(60, 'a') + " " + std::string(20, 'b'), std::string(60, 'a') + " =\n" + std::string(20, 'b') + "\n"},
        // Never inside an escape.
        {std::string(70, 'a') + "=bbbbb", std::string(70, 'a') + "=\n=3Dbbbbb\n"},
        {std::string(69, 'a') + "=bbbbb", std::string(69, 'a') + "=\n=3Dbbbbb\n"},
        // A blank escaped at the end of a full line moves to the next line.
        {std::string(70, 'a') + " \nz", std::string(70, 'a') + "=\n=20\nz\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        CKVQPEncoder encoder;
        EXPECT_EQ(TextOf(Encoded(encoder, BytesOf(c.input))), c.text);
    }
}

// Exactly these bytes stand as they are; a line feed ends a line, a carriage
// return is dropped, everything else is escaped in upper case.
TEST(QuotedPrintableTest, TheBytesThatStandAsTheyAre) {
    auto literal = [](int c) {
        return c == 32 || (c >= 37 && c <= 60) || c == 62 || c == 63 || (c >= 65 && c <= 90) || c == 95 ||
               (c >= 97 && c <= 122);
    };
    const char digits[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        CKVQPEncoder encoder;
        const std::string text = TextOf(Encoded(encoder, {static_cast<BYTE>(c), 'x'}));
        std::string expected;
        if (c == 10) {
            expected = "\nx\n";
        } else if (c == 13) {
            expected = "x\n";
        } else if (literal(c)) {
            expected = std::string(1, static_cast<char>(c)) + "x\n";
        } else {
            expected = std::string("=") + digits[c >> 4] + digits[c & 15] + "x\n";
        }
        EXPECT_EQ(text, expected);
    }
}

TEST(QuotedPrintableTest, DecodingVectors) {
    struct Case {
        std::string text;
        std::string bytes;
        bool failed;
    };
    const Case cases[] = {
        {"a=3Db", "a=b", false},
        {"ab=\nc", "abc", false},
        {"ab= \t\r\nc", "abc", false},
        {"=3d", "=3d", false},  // escapes carry upper-case digits
        {"==3D", "==", false},
        {"a=\x01", "a=", true},
        {"a  \nb", "a\nb", false},  // blanks before a line break are dropped
        {"a \t b", "a \t b", false},
        {"a\r\nb", "a\nb", false},
        {"x\x80y", "x\x80", true},
        {"x\x01y", "x", true},
        // A run of blanks longer than what is held is written out, and only
        // what is held at the line break is dropped.
        {"a" + std::string(150, ' ') + "b", "a" + std::string(150, ' ') + "b", false},
        {"a" + std::string(150, ' ') + "\nb", "a" + std::string(100, ' ') + "\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        CKVQPEncoder decoder;
        EXPECT_EQ(TextOf(Decoded(decoder, BytesOf(c.text))), c.bytes);
        EXPECT_EQ(decoder.DecodeFailed(), c.failed);
    }
}

// Decoding in pieces into the own storage: text held at the end of a piece
// waits for the next one.
TEST(QuotedPrintableTest, DecodingInPieces) {
    const std::string pieces[] = {"a=3", "Db  ", "\nc=", "\nd"};
    CKVQPEncoder decoder;
    for (const std::string& piece : pieces) {
        decoder.Decode(BytesOf(piece).data(), static_cast<LONG>(piece.size()), nullptr, 0);
    }
    EXPECT_EQ(TextOf(Taken(decoder, false)), "a=b\ncd");
}

// ------------------------------------------------------------- every code

// Line breaks of a carriage return and a line feed, and the escapes for
// mail, which only a derived encoder sets.
TEST(EncoderOptionsTest, CarriageReturnsAndMailEscapes) {
    CrLfBase64Encoder base64;
    const std::string line54 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1";
    EXPECT_EQ(TextOf(Encoded(base64, Counting(54))), line54 + "\r\n");

    struct Case {
        std::string input;
        bool crlf;
        std::string text;
    };
    const Case cases[] = {
        {std::string(100, 'a'), true, std::string(71, 'a') + "=\r\n" + std::string(29, 'a') + "\r\n"},
        {"From here\nFrom", false, "=46rom here\nFrom\n"},
        {".\n.x", false, "=2E\n=2Ex\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        MailQPEncoder qp;
        qp.Escape(c.crlf);
        EXPECT_EQ(TextOf(Encoded(qp, BytesOf(c.input))), c.text);
    }
    MailQPEncoder qp;
    qp.Escape(true);
    EXPECT_EQ(TextOf(Decoded(qp, BytesOf("a\nb"))), "a\r\nb");
}

// Output into a caller's buffer stops at its capacity (a buffer that ends at
// a page nothing may touch); the call is a whole coding, so the next one
// starts afresh.
TEST(EncoderCapacityTest, OutputIsCutAtTheCapacity) {
    CKVBase64Encoder base64;
    CKVQPEncoder qp;
    CKVBinaryEncoder hex;
    struct Coder {
        const char* label;
        CKVEncBase* encoder;
        LONG step;  // the smallest piece of output
    };
    const Coder coders[] = {{"base64", &base64, 1}, {"qp", &qp, 1}, {"hex", &hex, 2}};
    Bytes input = Counting(200);
    input[60] = ' ';
    for (const Coder& coder : coders) {
        const Bytes whole = Encoded(*coder.encoder, input);
        const LONG full = static_cast<LONG>(whole.size());
        for (LONG capacity : {0L, 1L, 2L, 3L, 4L, 5L, 71L, 72L, 73L, 74L, 75L, 76L, 77L, full - 1, full}) {
            SCOPED_TRACE(testing::Message() << coder.label << " into " << capacity);
            GuardedBuffer output(static_cast<size_t>(capacity));
            const LONG n =
                coder.encoder->Encode(input.data(), static_cast<LONG>(input.size()), output.Data(), capacity);
            const LONG expected = std::min(full, capacity / coder.step * coder.step);
            ASSERT_EQ(n, expected);
            EXPECT_EQ(Bytes(output.Data(), output.Data() + n), Bytes(whole.begin(), whole.begin() + n));
        }
        EXPECT_EQ(Encoded(*coder.encoder, input), whole) << coder.label;
    }

    // Decoding: quoted-printable and hexadecimal are cut likewise.
    const Bytes qpText = BytesOf("abc=3Ddef");
    const Bytes hexText = BytesOf("00112233");
    for (LONG capacity = 0; capacity <= 7; ++capacity) {
        SCOPED_TRACE(capacity);
        GuardedBuffer output(static_cast<size_t>(capacity));
        const LONG qpBytes = qp.Decode(qpText.data(), static_cast<LONG>(qpText.size()), output.Data(), capacity);
        EXPECT_EQ(qpBytes, capacity);
        EXPECT_EQ(std::string(output.As<char>(), output.As<char>() + qpBytes), std::string("abc=def", capacity));
        const LONG hexBytes = hex.Decode(hexText.data(), static_cast<LONG>(hexText.size()), output.Data(), capacity);
        EXPECT_EQ(hexBytes, std::min(capacity, 4L));
    }
}

// The own storage grows past its first reservation as the output comes, and
// Take hands it out only to a buffer that holds it.
TEST(EncoderCapacityTest, OwnStorageGrowsAndIsTakenWhole) {
    const Bytes input = Counting(5000);
    CKVBase64Encoder base64;
    CKVQPEncoder qp;
    CKVBinaryEncoder hex;
    for (CKVEncBase* encoder :
         {static_cast<CKVEncBase*>(&base64), static_cast<CKVEncBase*>(&qp), static_cast<CKVEncBase*>(&hex)}) {
        EXPECT_EQ(encoder->TakeEncoded(nullptr, 100), -1) << "no own storage yet";
        const Bytes whole = Encoded(*encoder, input);
        const LONG n = encoder->Encode(input.data(), static_cast<LONG>(input.size()), nullptr, 0);
        ASSERT_EQ(n, static_cast<LONG>(whole.size()));
        EXPECT_GT(encoder->Capacity(), CKVEncBase::kStorageStep);
        EXPECT_EQ(encoder->Length(), n);

        Bytes small(n - 1, 0xCD);
        EXPECT_EQ(encoder->TakeEncoded(small.data(), n - 1), -1);
        EXPECT_EQ(small, Bytes(n - 1, 0xCD)) << "nothing copied";
        EXPECT_EQ(Taken(*encoder, true), whole);
        EXPECT_EQ(encoder->Length(), 0);
        EXPECT_EQ(encoder->TakeEncoded(small.data(), 0), 0) << "taken once";
    }
    // The hexadecimal storage keeps what each call adds.
    hex.Encode(input.data(), 1000, nullptr, 0);
    EXPECT_EQ(hex.Encode(input.data() + 1000, 4000, nullptr, 0), 8000) << "this call's characters";
    CKVBinaryEncoder fresh;
    EXPECT_EQ(Taken(hex, true), Encoded(fresh, input));
}

// UTF-16 text is coded as its UTF-8 bytes, whatever it holds.
TEST(EncoderTextTest, TextAsUtf8) {
    CKVBase64Encoder encoder;
    BYTE output[64] = {};
    EXPECT_EQ(encoder.EncodeText(L"abc", 3, output, sizeof(output)), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 4), "YWJj");
    const wchar_t photo[] = L"\u5199\u771f\U0001F4F7";
    const LONG n = encoder.EncodeText(photo, -1, output, sizeof(output));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), n), "5YaZ55yf8J+Ttw==");
    EXPECT_EQ(encoder.DecodeText(L"5YaZ55yf8J+Ttw==", -1, output, sizeof(output)), 10);
    EXPECT_EQ(Bytes(output, output + 10), (Bytes{0xE5, 0x86, 0x99, 0xE7, 0x9C, 0x9F, 0xF0, 0x9F, 0x93, 0xB7}));
    EXPECT_EQ(encoder.EncodeText(nullptr, 3, output, sizeof(output)), 0);

    // Three bytes a unit: more than twice the units.
    const std::wstring long_text(3000, L'\u5199');
    EXPECT_EQ(encoder.EncodeText(long_text.c_str(), static_cast<LONG>(long_text.size()), nullptr, 0),
              Base64EncodedLength(9000) + Base64EncodedLength(9000) / 72);
    const Bytes text = Taken(encoder, true);
    const Bytes utf8 = Decoded(encoder, text);
    ASSERT_EQ(utf8.size(), 9000u);
    EXPECT_EQ(Bytes(utf8.begin(), utf8.begin() + 3), (Bytes{0xE5, 0x86, 0x99}));
}

// decode(encode(x)) == x for every length up to 5000, into caller's buffers
// and into the own storage. Quoted-printable carries lines: a line feed ends
// each, a carriage return is dropped, and the text ends with a line break.
TEST(EncoderRoundTripTest, RandomBytesOfEveryLength) {
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> byte(0, 255);
    CKVBase64Encoder base64;
    CKVQPEncoder qp;
    CKVBinaryEncoder hex;
    for (size_t length = 0; length <= 5000; ++length) {
        Bytes input(length);
        for (BYTE& b : input) b = static_cast<BYTE>(byte(random));
        Bytes lines = input;
        for (BYTE& b : lines) {
            if (b == '\r') b = '\n';
        }
        if (!lines.empty()) lines.back() = '\n';
        const struct {
            CKVEncBase* encoder;
            const Bytes* data;
        } coders[] = {{&base64, &input}, {&qp, &lines}, {&hex, &input}};
        for (const auto& coder : coders) {
            const Bytes text = Encoded(*coder.encoder, *coder.data);
            ASSERT_EQ(Decoded(*coder.encoder, text), *coder.data) << length;
            coder.encoder->Encode(coder.data->data(), static_cast<LONG>(length), nullptr, 0);
            ASSERT_EQ(Taken(*coder.encoder, true), text) << length;
            coder.encoder->Decode(text.data(), static_cast<LONG>(text.size()), nullptr, 0);
            ASSERT_EQ(Taken(*coder.encoder, false), *coder.data) << length;
        }
    }
}

}  // namespace
