// SHA-2 and HMAC against the published examples, the padding boundaries, and
// Python's hashlib and hmac on random data.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/Library/Online/Sha2.h"
#include "support/NetNamespace.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies one byte per character without a terminator. An empty string gives an empty vector, whose
// data() may be null, so the empty-message cases can hand the hash functions a null pointer with
// length 0.
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads two digits per byte, high digit first: "0102" becomes {0x01, 0x02}. A pair that does not
// start with a hex digit makes std::stoi throw, which fails the test instead of yielding a wrong
// byte.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty string. A lone
    // last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// High nibble first and in lower case, as Python's hexdigest() prints and as the expected literals
// are written, so results can be compared as plain strings: 0xaf gives "af".
std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// One variant's functions, so every case runs over all four.
struct Variant {
    // Also compared with the algorithm name the Python script prints in RandomMessagesAndKeys, so
    // it has to stay spelled the way hashlib spells it.
    const char* name;
    // In bytes. Tests pass it as codeLength when they want the HMAC at full length.
    uint32_t digestSize;
    // Whole message in one call, or byte by byte through Init/Update/Final.
    std::string (*whole)(const Bytes&);
    std::string (*byteByByte)(const Bytes&);
    // codeLength is the number of leading bytes of the code to return. It may be at most 64, the
    // size of the buffer in HmacHex.
    std::string (*hmac)(const Bytes& key, const Bytes& message, uint32_t codeLength);
};

// The functions are template arguments, not stored pointers, so Whole and ByteByByte are static
// functions without state whose addresses fit the plain function pointers in Variant. SHA-224
// shares its context type with SHA-256, and SHA-384 shares with SHA-512; only the functions and
// the digest size tell them apart.
template <typename Context, void (*Init)(Context*), void (*Update)(Context*, const uint8_t*, uint32_t),
          void (*Final)(Context*, uint8_t*), void (*OneShot)(const uint8_t*, uint32_t, uint8_t*), uint32_t kSize>
struct Digests {
    static std::string Whole(const Bytes& data) {
        uint8_t digest[kSize];
        OneShot(data.data(), static_cast<uint32_t>(data.size()), digest);
        return Hex(digest, kSize);
    }
    static std::string ByteByByte(const Bytes& data) {
        Context ctx;
        Init(&ctx);
        // Single bytes take the context through every fill level of its block buffer, which one
        // call with the whole message does not. For an empty message the loop does not run, and
        // Final directly follows Init.
        for (uint8_t byte : data) Update(&ctx, &byte, 1);
        uint8_t digest[kSize];
        Final(&ctx, digest);
        return Hex(digest, kSize);
    }
};

template <void (*Hmac)(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t)>
std::string HmacHex(const Bytes& key, const Bytes& message, uint32_t codeLength) {
    // Sized for the longest code, the 64 bytes of SHA-512. Hex below reads only the first
    // codeLength bytes, so the unwritten rest after a shorter code is never looked at.
    uint8_t code[64];
    Hmac(key.data(), static_cast<uint32_t>(key.size()), message.data(), static_cast<uint32_t>(message.size()), code,
         codeLength);
    return Hex(code, codeLength);
}

using D224 = Digests<Sha256Context, Sha224Init, Sha224Update, Sha224Final, Sha224, kSha224DigestSize>;
using D256 = Digests<Sha256Context, Sha256Init, Sha256Update, Sha256Final, Sha256, kSha256DigestSize>;
using D384 = Digests<Sha512Context, Sha384Init, Sha384Update, Sha384Final, Sha384, kSha384DigestSize>;
using D512 = Digests<Sha512Context, Sha512Init, Sha512Update, Sha512Final, Sha512, kSha512DigestSize>;

// The order matters: the expected[4] arrays and the digests on each line of the padding script
// follow it by position, and kVariants[3] is used as SHA-512. Reordering here means reordering
// there.
const Variant kVariants[] = {
    {"sha224", kSha224DigestSize, D224::Whole, D224::ByteByByte, HmacHex<HmacSha224>},
    {"sha256", kSha256DigestSize, D256::Whole, D256::ByteByByte, HmacHex<HmacSha256>},
    {"sha384", kSha384DigestSize, D384::Whole, D384::ByteByByte, HmacHex<HmacSha384>},
    {"sha512", kSha512DigestSize, D512::Whole, D512::ByteByByte, HmacHex<HmacSha512>},
};

// 56 bytes is the shortest message whose padding spills into a second 64-byte block: 56 + 1 marker
// byte + 8 length bytes = 65.
const char* const k56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for the 128-byte blocks of SHA-384 and SHA-512: 112 + 1 + 16 length bytes = 129.
const char* const k112 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(Sha2Test, PublishedExamplesWholeAndByteByByte) {
    struct Case {
        const char* message;
        // One digest per entry of kVariants, in that order.
        const char* expected[4];
    };
    const Case cases[] = {
        {"",
         {"d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd4741"
          "7a81a538327af927da3e"}},
        {"abc",
         {"23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643c"
          "e80e2a9ac94fa54ca49f"}},
        {k56,
         {"75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
          "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
          "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71d"
          "d70354ec631238ca3445"}},
        {k112,
         {"c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
          "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
          "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd"
          "26545e96e55b874be909"}},
    };
    for (const Case& c : cases) {
        for (int v = 0; v < 4; ++v) {
            // The same two checks run for every message and variant, so a failure needs this trace
            // to show which pair it came from.
            SCOPED_TRACE(std::string(kVariants[v].name) + " of \"" + c.message + "\"");
            EXPECT_EQ(kVariants[v].whole(FromText(c.message)), c.expected[v]);
            EXPECT_EQ(kVariants[v].byteByByte(FromText(c.message)), c.expected[v]);
        }
    }
}

// Python's hashlib and hmac are the second opinion for everything the examples
// leave open: each padding boundary, random lengths and keys of every size class.
class PythonReference : public ::testing::Test {
protected:
    // Returns the script's output split into lines. A failed script is recorded but does not end
    // the test here, since the fatal ASSERT macros cannot be used in a function that returns a
    // value. Callers therefore assert the number of lines before they use them.
    static std::vector<std::string> Run(const std::string& script) {
        tsm::test::ProcessResult result = tsm::test::RunProcess({"/usr/bin/python3", "-c", script}, 60000);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::vector<std::string> lines;
        std::istringstream in(result.output);
        // getline drops the newline and yields no extra empty line after the last one, so the
        // count equals the number of print calls.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The lengths sit on both sides of each edge. With 64-byte blocks 55 bytes still fit one block (55
// + 1 + 8 = 64) and 56 do not; with 128-byte blocks the same happens between 111 and 112. 119 is
// 64 + 55, the last length that fits two small blocks.
TEST_F(PythonReference, PaddingBoundariesAndSplitUpdates) {
    // Lengths around one and two padding blocks of both block sizes, fed whole and in two uneven parts.
    const std::vector<std::string> lines =
        Run("import hashlib\n"
            "for n in [55, 56, 63, 64, 65, 111, 112, 119, 127, 128, 129, 1000]:\n"
            "    m = bytes((i * 7 + 3) % 256 for i in range(n))\n"
            "    print(n, *[hashlib.new(a, m).hexdigest() for a in ['sha224', 'sha256', 'sha384', 'sha512']])\n");
    ASSERT_EQ(lines.size(), 12u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        size_t n = 0;
        in >> n;
        Bytes message(n);
        // Has to be the same formula as in the script, since only the length is printed and not
        // the message. The values wrap at a byte: i = 36 gives 255, i = 37 gives 262 % 256 = 6.
        for (size_t i = 0; i < n; ++i) message[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
        for (const Variant& variant : kVariants) {
            std::string expected;
            in >> expected;
            SCOPED_TRACE(std::string(variant.name) + " of " + std::to_string(n) + " bytes");
            EXPECT_EQ(variant.whole(message), expected);
            EXPECT_EQ(variant.byteByByte(message), expected);
        }
        // Two parts, the first ending inside the buffer.
        Sha512Context ctx;
        Sha512Init(&ctx);
        // For n = 1000 the first part is 333 bytes: two full 128-byte blocks and 77 bytes left
        // over, which the second call must complete before it goes on. For the other lengths the
        // first part is at most 43 bytes and fills no block.
        const uint32_t first = static_cast<uint32_t>(n / 3);
        Sha512Update(&ctx, message.data(), first);
        Sha512Update(&ctx, message.data() + first, static_cast<uint32_t>(n - first));
        uint8_t digest[kSha512DigestSize];
        Sha512Final(&ctx, digest);
        // The one-call result was compared with Python's digest in the loop above, so it serves as
        // the reference here.
        EXPECT_EQ(Hex(digest, sizeof digest), kVariants[3].whole(message));
    }
}

TEST_F(PythonReference, RandomMessagesAndKeys) {
    // The fixed seed makes the cases repeatable, so a failure can be run again. Keys have 0 to 199
    // bytes, which covers lengths below and above both block sizes; messages have 0 to 4096.
    const std::vector<std::string> lines = Run(
        "import hashlib, hmac, random\n"
        "r = random.Random(2812)\n"
        "for _ in range(200):\n"
        "    a = r.choice(['sha224', 'sha256', 'sha384', 'sha512'])\n"
        "    k = bytes(r.randrange(256) for _ in range(r.randrange(0, 200)))\n"
        "    m = bytes(r.randrange(256) for _ in range(r.randrange(0, 4097)))\n"
        "    print(a, k.hex() or '-', m.hex() or '-', hashlib.new(a, m).hexdigest(), hmac.new(k, m, a).hexdigest())\n");
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name, key, message, digest, code;
        in >> name >> key >> message >> digest >> code;
        // The script prints "-" for an empty key or message because >> splits at white space: an
        // empty field would vanish and shift all later fields by one.
        const Bytes keyBytes = key == "-" ? Bytes() : FromHex(key);
        const Bytes messageBytes = message == "-" ? Bytes() : FromHex(message);
        for (const Variant& variant : kVariants) {
            // Each line was made with one algorithm, so its digests apply to that variant alone.
            if (name != variant.name) continue;
            SCOPED_TRACE(name + " key " + std::to_string(keyBytes.size()) + " message " +
                         std::to_string(messageBytes.size()));
            EXPECT_EQ(variant.whole(messageBytes), digest);
            EXPECT_EQ(variant.hmac(keyBytes, messageBytes, variant.digestSize), code);
        }
    }
}

// The count of bytes hashed passes 2^32 bits at 512 MiB: a stream beyond it must still hash right.
TEST_F(PythonReference, StreamBeyondFiveHundredTwelveMebibytes) {
    // 600 chunks of 1 MiB are 629,145,600 bytes or 5,033,164,800 bits, above 2^32 = 4,294,967,296.
    // A bit count held in 32 bits would wrap to 738,197,504 and spoil the length in the padding.
    constexpr uint32_t kChunk = 1 << 20;
    constexpr int kChunks = 600;
    Bytes chunk(kChunk);
    // Must match the script's formula. i * 31 alone repeats every 256 bytes; the added i >> 11
    // shifts the pattern by one every 2048 bytes.
    for (uint32_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    const std::vector<std::string> lines =
        Run("import hashlib\n"
            "c = bytes((i * 31 + (i >> 11)) % 256 for i in range(1 << 20))\n"
            "h256, h512 = hashlib.sha256(), hashlib.sha512()\n"
            "for i in range(600):\n"
            "    part = c[i % 1000:] + c[:i % 1000]\n"
            "    h256.update(part); h512.update(part)\n"
            "print(h256.hexdigest(), h512.hexdigest())\n");
    ASSERT_EQ(lines.size(), 1u);
    Sha256Context ctx256;
    Sha512Context ctx512;
    Sha256Init(&ctx256);
    Sha512Init(&ctx512);
    Bytes part(kChunk);
    for (int i = 0; i < kChunks; ++i) {
        // Rotated so that the pieces do not line up with the blocks the same way each time.
        const size_t shift = static_cast<size_t>(i % 1000);
        // The two copies fill part exactly: chunk from shift to its end, then the first shift
        // bytes. With shift 1 it starts with chunk[1] and ends with chunk[0]. With shift 0 the
        // second copy is empty. This equals c[i % 1000:] + c[:i % 1000] in the script.
        std::copy(chunk.begin() + static_cast<long>(shift), chunk.end(), part.begin());
        std::copy(chunk.begin(), chunk.begin() + static_cast<long>(shift), part.end() - static_cast<long>(shift));
        // 1000 bytes are 15 blocks of 64 plus 40 bytes, so the next call starts with a partly
        // filled buffer. A chunk is a multiple of 64 bytes, so each round begins on a block
        // boundary again.
        Sha256Update(&ctx256, part.data(), 1000);
        Sha256Update(&ctx256, part.data() + 1000, kChunk - 1000);
        Sha512Update(&ctx512, part.data(), kChunk);
    }
    uint8_t digest256[kSha256DigestSize];
    uint8_t digest512[kSha512DigestSize];
    Sha256Final(&ctx256, digest256);
    Sha512Final(&ctx512, digest512);
    // The script prints both digests on one line with a single space between them, which is
    // rebuilt here.
    EXPECT_EQ(lines[0], Hex(digest256, sizeof digest256) + " " + Hex(digest512, sizeof digest512));
}

TEST(HmacTest, Rfc4231Cases) {
    struct Case {
        Bytes key;
        Bytes data;
        uint32_t codeLength;  // 0: the full digest
        const char* expected[4];
    };
    // Longer than both block sizes, 64 and 128 bytes, so every variant has to hash the key before
    // using it.
    const Bytes key131(131, 0xaa);
    const Case cases[] = {
        {Bytes(20, 0x0b),
         FromText("Hi There"),
         0,
         {"896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
          "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
          "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
          "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61"
          "f1702e696c203a126854"}},
        {FromText("Jefe"),
         FromText("what do ya want for nothing?"),
         0,
         {"a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
          "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
          "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a"
          "6b4b636e070a38bce737"}},
        {Bytes(20, 0xaa),
         Bytes(50, 0xdd),
         0,
         {"7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
          "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
          "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
          "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8"
          "942674278859e13292fb"}},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         Bytes(50, 0xcd),
         0,
         {"6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
          "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
          "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
          "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c"
          "4f2de2adebeb10a298dd"}},
        {Bytes(20, 0x0c),
         FromText("Test With Truncation"),
         16,
         {"0e2aea68a90c8d37c988bcdb9fca6fa8", "a3b6167473100ee06e0c796c2955552b", "3abf34c3503b2a23a46efc619baef897",
          "415fad6271580a531d4179bc891d87a6"}},
        {key131,
         FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
         0,
         {"95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
          "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
          "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f"
          "0aec8b915a985d786598"}},
        {key131,
         FromText("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                  "to be hashed before being used by the HMAC algorithm."),
         0,
         {"3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
          "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
          "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
          "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0"
          "446065c97440fa8c6a58"}},
    };
    // Counts from 1 so that the trace shows the case number used in RFC 4231; the truncated one is
    // case 5.
    int number = 1;
    for (const Case& c : cases) {
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(std::string(kVariants[v].name) + " case " + std::to_string(number));
            // A length of 0 becomes the variant's own digest size, for example 28 bytes for
            // SHA-224. The truncation case asks for 16 bytes, so its expected strings have 32
            // digits.
            EXPECT_EQ(kVariants[v].hmac(c.key, c.data, c.codeLength ? c.codeLength : kVariants[v].digestSize),
                      c.expected[v]);
        }
        ++number;
    }
}

// Reinit gets only the context and no key, so the context has to keep what it needs of the key
// through Update and Final. The key and message are those of the second RFC 4231 case, whose codes
// are the expected values here.
TEST(HmacTest, ReinitSignsTheNextMessageUnderTheSameKey) {
    const Bytes key = FromText("Jefe");
    const Bytes message = FromText("what do ya want for nothing?");
    HmacSha256Context ctx;
    HmacSha256Init(&ctx, key.data(), static_cast<uint32_t>(key.size()));
    uint8_t first[kSha256DigestSize];
    uint8_t again[kSha256DigestSize];
    HmacSha256Update(&ctx, message.data(), static_cast<uint32_t>(message.size()));
    HmacSha256Final(&ctx, first, sizeof first);
    // Needed between Final and the next Update: it puts the context back to the state just after
    // Init, ready for a new message.
    HmacSha256Reinit(&ctx);
    HmacSha256Update(&ctx, message.data(), static_cast<uint32_t>(message.size()));
    HmacSha256Final(&ctx, again, sizeof again);
    EXPECT_EQ(Hex(first, sizeof first), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(Hex(again, sizeof again), Hex(first, sizeof first));

    // The SHA-384 functions work on the SHA-512 context type, as the plain digests do.
    HmacSha512Context wide;
    HmacSha384Init(&wide, key.data(), static_cast<uint32_t>(key.size()));
    // Feeds only "what do ya". If Reinit kept these ten bytes, the code would cover them followed
    // by the whole message and would not match.
    HmacSha384Update(&wide, message.data(), 10);
    HmacSha384Reinit(&wide);  // drops the part already given
    HmacSha384Update(&wide, message.data(), static_cast<uint32_t>(message.size()));
    uint8_t code[kSha384DigestSize];
    HmacSha384Final(&wide, code, sizeof code);
    EXPECT_EQ(Hex(code, sizeof code),
              "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649");
}

}  // namespace
