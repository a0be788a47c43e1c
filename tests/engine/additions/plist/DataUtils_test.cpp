#include <gtest/gtest.h>

#include "NQ_DataUtils.h"

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes B(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Textbook RC4, written independently of the engine's.
Bytes ReferenceRC4(const Bytes& key, Bytes data)
{
    std::vector<int> S(256);
    for (int i = 0; i < 256; i++)
        S[i] = i;
    for (int i = 0, j = 0; i < 256; i++) {
        j = (j + S[i] + key[i % key.size()]) & 255;
        std::swap(S[i], S[j]);
    }
    int i = 0, j = 0;
    for (auto& b : data) {
        i = (i + 1) & 255;
        j = (j + S[i]) & 255;
        std::swap(S[i], S[j]);
        b ^= (unsigned char)S[(S[i] + S[j]) & 255];
    }
    return data;
}

Bytes PStrOf(const Bytes& chars)
{
    Bytes p(1, (unsigned char)chars.size());
    p.insert(p.end(), chars.begin(), chars.end());
    return p;
}

Bytes RandomBytes(std::mt19937& rng, size_t n, int alphabet = 256)
{
    Bytes b(n);
    for (auto& c : b)
        c = (unsigned char)(rng() % alphabet);
    return b;
}

Bytes Pack(const Bytes& src)
{
    long size = 0;
    Ptr p = CompressData(src.data(), (long)src.size(), &size);
    EXPECT_NE(p, nullptr);
    Bytes out(p, p + size);
    delete[] p;
    return out;
}

// Unpacks; gives the error code as a one-byte result on failure.
bool Unpack(const Bytes& packed, Bytes* out, short* error = nullptr)
{
    long length = -7;
    short err = 0;
    Ptr p = ExpandData(packed.data(), (long)packed.size(), &length, &err);
    if (error) *error = err;
    if (!p) return false;
    out->assign(p, p + length);
    delete[] p;
    return true;
}

} // namespace

TEST(Cipher, MatchesReferenceRC4)
{
    // The classic published vector, then random keys and lengths.
    Bytes text = B("Plaintext");
    text.resize(40, 'x');
    Bytes key = B("Key");
    Bytes data = text;
    Crypt((char*)data.data(), (long)data.size(), PStrOf(key).data());
    const unsigned char vector[9] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(0, std::memcmp(data.data(), vector, 9));
    EXPECT_EQ(data, ReferenceRC4(key, text));

    std::mt19937 rng(7);
    for (int round = 0; round < 50; round++) {
        Bytes k = RandomBytes(rng, 1 + rng() % 31);
        Bytes d = RandomBytes(rng, 32 + rng() % 500);
        Bytes c = d;
        Crypt((char*)c.data(), (long)c.size(), PStrOf(k).data());
        ASSERT_EQ(c, ReferenceRC4(k, d)) << "round " << round;
        Crypt((char*)c.data(), (long)c.size(), PStrOf(k).data());
        ASSERT_EQ(c, d);
    }
}

TEST(Cipher, EmptyKeyChangesNothing)
{
    Bytes d(40, 'q');
    Bytes c = d;
    const unsigned char empty[1] = {0};
    Crypt((char*)c.data(), 40, empty);
    EXPECT_EQ(c, d);
    CryptData((char*)c.data(), 40, empty);
    EXPECT_EQ(c, d);
}

TEST(CipherDeath, ShortDataIsFatalWhateverTheKey)
{
    char data[31] = {0};
    const unsigned char empty[1] = {0};
    const unsigned char key[4] = {3, 'a', 'b', 'c'};
    EXPECT_EXIT(Crypt(data, 31, key), testing::ExitedWithCode(1),
                "Can't encrypt less than 32 bytes of data.");
    EXPECT_EXIT(Crypt(data, 31, empty), testing::ExitedWithCode(1), "Can't encrypt less than 32 bytes");
    EXPECT_EXIT(CryptData(data, 0, empty), testing::ExitedWithCode(1), "Can't encrypt less than 32 bytes");
}

TEST(Cipher, PasswordIsMixedWithTheKeyMask)
{
    // A mask made up for the test; the shipped one lives in the settings file.
    Bytes mask = B("abcdefghijklmnopqrstuvwxyz01234");
    ASSERT_EQ(SetKeyMask(PStrOf(mask).data()), 0);
    Bytes pw = B("Secret");
    Bytes rc4key;
    for (size_t k = 0; k < pw.size(); k++)
        rc4key.push_back(pw[k] ^ mask[k]);
    std::mt19937 rng(3);
    Bytes d = RandomBytes(rng, 100);
    Bytes c = d;
    CryptData((char*)c.data(), (long)c.size(), PStrOf(pw).data());
    EXPECT_EQ(c, ReferenceRC4(rc4key, d));
    ClearKeyMask();
    EXPECT_FALSE(KeyMaskLoaded());
}

// A salted stream is RC4 under the masked password, the salt and the place
// (eight bytes, least first), its first 3072 bytes dropped: the same bytes
// given in pieces or at once, and each salt and place a stream of its own.
TEST(Cipher, SaltedStreamsAreTheirOwn)
{
    Bytes mask = B("abcdefghijklmnopqrstuvwxyz01234");
    ASSERT_EQ(SetKeyMask(PStrOf(mask).data()), 0);
    Bytes pw = B("Secret");
    const Bytes salt = B("0123456789abcdef");
    const UInt64 place = 0x0102030405060708ULL;
    Bytes rc4key;
    for (size_t k = 0; k < pw.size(); k++)
        rc4key.push_back(pw[k] ^ mask[k]);
    rc4key.insert(rc4key.end(), salt.begin(), salt.end());
    for (int b = 0; b < 8; b++)
        rc4key.push_back((unsigned char)(place >> (8 * b)));
    std::mt19937 rng(5);
    const Bytes d = RandomBytes(rng, 1000);
    Bytes dropped(3072, 0);
    dropped.insert(dropped.end(), d.begin(), d.end());
    const Bytes reference = ReferenceRC4(rc4key, dropped);

    Bytes c = d;
    {
        SaltedCipher cipher(PStrOf(pw).data(), salt.data(), salt.size(), place);
        cipher.Apply((char*)c.data(), 7);
        cipher.Apply((char*)c.data() + 7, c.size() - 7);
    }
    EXPECT_EQ(c, Bytes(reference.begin() + 3072, reference.end()));
    SaltedCipher(PStrOf(pw).data(), salt.data(), salt.size(), place).Apply((char*)c.data(), c.size());
    EXPECT_EQ(c, d) << "the same stream deciphers";

    Bytes other = d, otherSalt = d;
    SaltedCipher(PStrOf(pw).data(), salt.data(), salt.size(), place + 1)
        .Apply((char*)other.data(), other.size());
    SaltedCipher(PStrOf(pw).data(), "1123456789abcdef", 16, place)
        .Apply((char*)otherSalt.data(), otherSalt.size());
    Bytes plain = d;
    CryptData((char*)plain.data(), (long)plain.size(), PStrOf(pw).data());
    const Bytes enciphered(reference.begin() + 3072, reference.end());
    EXPECT_NE(other, enciphered) << "another place";
    EXPECT_NE(otherSalt, enciphered) << "another salt";
    EXPECT_NE(plain, enciphered) << "the password's own stream";
    ClearKeyMask();
}

TEST(Cipher, KeyMaskMustBe31LowerCaseLettersOrDigits)
{
    struct Case
    {
        const char* mask;
        short result;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz01234", 0},
        {"abcdefghijklmnopqrstuvwxyz0123", -1},   // 30
        {"abcdefghijklmnopqrstuvwxyz012345", -1}, // 32
        {"Abcdefghijklmnopqrstuvwxyz01234", -1},  // upper case
        {"abcdefghijklmnopqrstuvwxyz 1234", -1},  // space
        {"", -1},
    };
    for (auto& c : cases) {
        ClearKeyMask();
        EXPECT_EQ(SetKeyMask(PStrOf(B(c.mask)).data()), c.result) << c.mask;
        EXPECT_EQ(KeyMaskLoaded(), c.result == 0) << c.mask;
    }
    EXPECT_EQ(SetKeyMask(nullptr), -1);
    ClearKeyMask();
}

TEST(CipherDeath, PasswordWithoutAMaskIsFatal)
{
    ClearKeyMask();
    char data[40] = {0};
    const unsigned char pw[3] = {2, 'p', 'w'};
    EXPECT_EXIT(CryptData(data, 40, pw), testing::ExitedWithCode(1), "key mask");
}

TEST(Packing, StoredLayout)
{
    EXPECT_EQ(Pack(B("abc")), (Bytes{0, 0, 0, 3, 2, 'a', 'b', 'c'}));
    EXPECT_EQ(Pack(Bytes()), (Bytes{0, 0, 0, 0}));
    // 300 zeros: three chunks, each one repeat run.
    EXPECT_EQ(Pack(Bytes(300, 0)), (Bytes{0, 0, 1, 0x2C, 0x82, 0, 0x82, 0, 0xD3, 0}));
    // Runs never cross a chunk boundary: 128 equal bytes are 127 + 1.
    EXPECT_EQ(Pack(Bytes(128, 7)), (Bytes{0, 0, 0, 128, 0x82, 7, 0, 7}));
}

// Which bytes of a chunk are a repeat and which literals, wherever in the
// chunk they stand: only three equal bytes or more are a repeat.
TEST(Packing, RepeatsAndLiteralsWhereverTheyStand)
{
    // Bytes first to last, each once.
    auto each = [](int first, int last) {
        Bytes out;
        for (int b = first; b <= last; b++)
            out.push_back(UInt8(b));
        return out;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case
    {
        const char* what;
        Bytes bytes, packed;
    } cases[] = {
        {"a pair at the end is a literal", B("abcc"), {0, 0, 0, 4, 3, 'a', 'b', 'c', 'c'}},
        {"a pair before a run", B("aabbb"), {0, 0, 0, 5, 1, 'a', 'a', 0xFE, 'b'}},
        {"a run across the chunk's 64th byte", join({each(1, 62), Bytes(8, 0xAA), each(101, 157)}),
         join({{0, 0, 0, 127, 61}, each(1, 62), {0xF9, 0xAA, 56}, each(101, 157)})},
        {"a run from the chunk's 64th byte", join({each(1, 63), Bytes(5, 0xAA), each(101, 159)}),
         join({{0, 0, 0, 127, 62}, each(1, 63), {0xFC, 0xAA, 58}, each(101, 159)})},
        {"a run at a whole chunk's end", join({each(1, 120), Bytes(7, 0xAA)}),
         join({{0, 0, 0, 127, 119}, each(1, 120), {0xFA, 0xAA}})},
        {"a run that begins the second chunk", join({each(1, 127), Bytes(3, 0xAA), B("b")}),
         join({{0, 0, 0, 131, 126}, each(1, 127), {0xFE, 0xAA, 0, 'b'}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pack(c.bytes), c.packed) << c.what;
}

TEST(Packing, RoundTripsRandomData)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; round++) {
        // Small alphabets make runs; sizes straddle the chunk size.
        Bytes d = RandomBytes(rng, rng() % 700, rng() % 4 == 0 ? 256 : 1 + rng() % 3);
        Bytes packed = Pack(d);
        ASSERT_LE(packed.size(), 4 + d.size() + (d.size() + 126) / 127);
        Bytes back;
        ASSERT_TRUE(Unpack(packed, &back));
        ASSERT_EQ(back, d) << "round " << round;
    }
}

TEST(Packing, ExpandAcceptsAnyValidPackBits)
{
    // A repeat of two, the skipped -128 header, literals, and trailing bytes.
    Bytes packed = {0, 0, 0, 6, 0xFF, 'x', 0x80, 1, 'a', 'b', 0xFF, 'z', 0x55};
    Bytes back;
    ASSERT_TRUE(Unpack(packed, &back));
    EXPECT_EQ(back, B("xxabzz"));
}

TEST(Packing, ExpandRefusesMalformedInput)
{
    struct Case
    {
        const char* what;
        Bytes packed;
    } cases[] = {
        {"no length", {}},
        {"three bytes", {0, 0, 3}},
        {"ends before the length", {0, 0, 0, 5, 2, 'a', 'b', 'c'}},
        {"literal cut short", {0, 0, 0, 3, 2, 'a'}},
        {"repeat without its byte", {0, 0, 0, 3, 0xFE}},
        {"run past the length", {0, 0, 0, 2, 0xFE, 'a'}},
        {"length the input cannot produce", {0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0}},
        {"length without data", {0, 0, 0, 1}},
    };
    for (auto& c : cases) {
        Bytes back;
        short error = 0;
        EXPECT_FALSE(Unpack(c.packed, &back, &error)) << c.what;
        EXPECT_EQ(error, kExpandMalformed) << c.what;
    }
}

// Unpacking into blocks the caller has (zero-filled ones or not) keeps the
// same bytes and refuses the same input as unpacking into a new block,
// whatever the blocks' size; a stated length short of the blocks is refused too.
TEST(Packing, ExpandIntoBlocksAsIntoOne)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 300; round++) {
        Bytes d = RandomBytes(rng, 1 + rng() % 600, rng() % 4 == 0 ? 256 : 1 + rng() % 3);
        Bytes packed = Pack(d);
        // Every third round damaged: cut short, or a byte changed.
        if (round % 3 == 1) packed.resize(4 + rng() % (packed.size() - 4));
        if (round % 3 == 2) packed[4 + rng() % (packed.size() - 4)] ^= UInt8(1 + rng() % 255);
        Bytes whole;
        const bool unpacked = Unpack(packed, &whole);
        // Small blocks, and blocks that hold several of the longest runs.
        const unsigned long partSize = 1 + rng() % (round % 4 < 2 ? 50 : 300);
        const int partCount = int(d.size() / partSize);
        // Blocks of zeros half the time, whose zero runs are not written.
        const bool zeroed = round % 2 == 0;
        std::vector<Bytes> parts(size_t(partCount), Bytes(partSize, zeroed ? 0 : 0xEE));
        std::vector<unsigned char*> at;
        for (Bytes& part : parts)
            at.push_back(part.data());
        short error = 0;
        const long length = ExpandDataInto(packed.data(), long(packed.size()), at.data(), partSize, partCount,
                                           zeroed, &error);
        const bool fills = unpacked && whole.size() >= partSize * size_t(partCount);
        ASSERT_EQ(length >= 0, fills) << "round " << round;
        if (!fills) {
            EXPECT_EQ(error, kExpandMalformed) << "round " << round;
            continue;
        }
        EXPECT_EQ(size_t(length), whole.size());
        for (int i = 0; i < partCount; i++)
            ASSERT_EQ(parts[size_t(i)],
                      Bytes(whole.begin() + long(i * partSize), whole.begin() + long((i + 1) * partSize)))
                << "round " << round << ", block " << i;
    }
}

TEST(Base64, EncodeAndDecode)
{
    struct Case
    {
        const char* bytes;
        const char* text;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"\xFB\xFF", "+/8="}};
    for (auto& c : cases) {
        char out[32];
        int n = base64_encode(c.bytes, out, (int)std::strlen(c.bytes), -1);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, (int)std::strlen(c.text));
        unsigned char back[32];
        EXPECT_EQ(base64_decode(c.text, back, -1, -1), (int)std::strlen(c.bytes));
        EXPECT_EQ(0, std::memcmp(back, c.bytes, std::strlen(c.bytes)));
    }
    // Decoding stops at a line end or anything outside the alphabet.
    unsigned char out[8];
    EXPECT_EQ(base64_decode("YW\rYWJj", out, -1, -1), 1);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(base64_decode("YWJjYWJj", out, 4, -1), 3);
}

TEST(Base64, SizesAndLimits)
{
    EXPECT_EQ(base64_encodeSizeNeeded(0), 0u);
    EXPECT_EQ(base64_encodeSizeNeeded(3), 9u);
    EXPECT_EQ(base64_decodeSizeNeeded(0), 0u);
    EXPECT_EQ(base64_decodeSizeNeeded(4), 6u);
    // The size functions always leave room for the text and its NUL.
    std::mt19937 rng(5);
    for (unsigned n = 1; n < 400; n++) {
        Bytes d = RandomBytes(rng, n);
        std::string text(base64_encodeSizeNeeded(n), '#');
        int len = base64_encode(d.data(), text.data(), (int)n, -1);
        ASSERT_GE(len, 0);
        ASSERT_LT((unsigned)len, base64_encodeSizeNeeded(n));
        Bytes back(base64_decodeSizeNeeded((unsigned)len));
        ASSERT_EQ(base64_decode(text.data(), back.data(), len, -1), (int)n);
        back.resize(n);
        ASSERT_EQ(back, d);
    }
    char out[8] = "xxxxxxx";
    EXPECT_EQ(base64_encode("abcd", out, 4, 4), -1);
    EXPECT_STREQ(out, "");
    unsigned char bytes[8];
    EXPECT_EQ(base64_decode("YWJj", bytes, 4, 2), -1);
    EXPECT_EQ(base64_decode("YWJj", bytes, 4, 3), 3);
}

namespace {

// The decoder's rules, written out slowly: characters of the alphabet are
// taken up to the first one that is not ('=', white space, anything else),
// every four give three bytes, a last group of k > 1 gives k - 1, and a byte
// that would pass maxOut makes the answer -1 after those before it are written.
int ReferenceBase64Decode(const std::string& text, unsigned char* out, int maxOut)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int o = 0, k = 0;
    unsigned long group = 0;
    auto put = [&](unsigned char b) {
        if (o >= maxOut) return false;
        out[o++] = b;
        return true;
    };
    for (char ch : text) {
        const size_t at = alphabet.find(ch);
        if (ch == 0 || at == std::string::npos) break;
        group = (group << 6) | at;
        if (++k == 4) {
            for (int b = 0; b < 3; b++)
                if (!put((unsigned char)(group >> (16 - 8 * b)))) return -1;
            k = 0;
            group = 0;
        }
    }
    if (k > 1) {
        group <<= 6 * (4 - k);
        for (int b = 0; b < k - 1; b++)
            if (!put((unsigned char)(group >> (16 - 8 * b)))) return -1;
    }
    return o;
}

// What the decoder gives for the text with room for maxOut bytes: its answer,
// then the bytes it wrote into a block filled with 0xEE before.
std::pair<int, Bytes> Decode(const std::string& text, int maxOut)
{
    Bytes out(64 + text.size(), 0xEE);
    const int n = base64_decode(text.data(), out.data(), (int)text.size(), maxOut);
    return {n, out};
}

} // namespace

TEST(Base64, DecodesWhatItAlwaysDecoded)
{
    struct Case
    {
        const char* what;
        std::string text;
        int maxOut;
        int answer;
        const char* bytes; // the bytes written, then 0xEE untouched
    } cases[] = {
        {"whole groups", "YWJjZGVm", -1, 6, "abcdef"},
        {"one padding character", "YWJjZGU=", -1, 5, "abcde"},
        {"two padding characters", "YWJjZA==", -1, 4, "abcd"},
        {"a group cut short without padding", "YWJjZGU", -1, 5, "abcde"},
        {"a single character left over gives nothing", "YWJjZ", -1, 3, "abc"},
        {"the text after padding is not read", "YWI=YWJj", -1, 2, "ab"},
        {"a line break ends the text", "YWJj\nZGVm", -1, 3, "abc"},
        {"a carriage return mid-group", "YWJjZG\r\nVm", -1, 4, "abcd"},
        {"a space ends the text", "YW Jj", -1, 1, "a"},
        {"a tab before anything", "\tYWJj", -1, 0, ""},
        {"a character outside the alphabet", "YWJj-ZGVm", -1, 3, "abc"},
        {"a URL-safe character is outside it", "YWJj_w==", -1, 3, "abc"},
        {"a high byte", "YWJj\xC3\xA9ZGVm", -1, 3, "abc"},
        {"a NUL inside the given length", std::string("YWJj\0ZGVm", 9), -1, 3, "abc"},
        {"the last two alphabet characters", "+/+/", -1, 3, "\xFB\xFF\xBF"},
        {"empty", "", -1, 0, ""},
        {"room for every byte", "YWJjZGVm", 6, 6, "abcdef"},
        {"room short of the last whole group", "YWJjZGVm", 5, -1, "abcde"},
        {"room short of the leftover bytes", "YWJjZGU", 4, -1, "abcd"},
        {"no room at all", "YWJj", 0, -1, ""},
    };
    for (const Case& c : cases) {
        const auto [n, out] = Decode(c.text, c.maxOut);
        EXPECT_EQ(n, c.answer) << c.what;
        const size_t written = std::strlen(c.bytes);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), B(c.bytes)) << c.what;
        EXPECT_EQ(out[written], 0xEE) << c.what << ": a byte written past the answer";
    }
}

TEST(Base64, DecodesAsTheSlowRulesOnRandomText)
{
    // Mostly the alphabet, so that long runs decode, with every kind of end mixed in.
    const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string ends = std::string("= \n\r\t-_.\x80\xFF", 10) + std::string(1, '\0');
    std::mt19937 rng(80);
    for (int round = 0; round < 4000; round++) {
        std::string text;
        const int length = int(rng() % 90);
        for (int i = 0; i < length; i++)
            text += rng() % 40 == 0 ? ends[rng() % ends.size()] : pool[rng() % pool.size()];
        const int room = (int)base64_decodeSizeNeeded((unsigned)text.size());
        const int maxOut = round % 3 == 0 ? -1 : int(rng() % (room + 2));
        Bytes expected(64 + text.size(), 0xEE);
        const int answer = ReferenceBase64Decode(text, expected.data(), maxOut < 0 ? 1 << 27 : maxOut);
        const auto [n, out] = Decode(text, maxOut);
        ASSERT_EQ(n, answer) << "text \"" << text << "\" room " << maxOut;
        ASSERT_EQ(out, expected) << "text \"" << text << "\" room " << maxOut;
    }
}

// A level's pieces are decoded where their text lies: every byte comes out
// as it does into a block of its own, for texts long enough that the whole
// groups run, and with every kind of end.
TEST(Base64, DecodesInPlaceAsIntoABlockOfItsOwn)
{
    const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string ends = std::string("= \n-\xFF", 5) + std::string(1, '\0');
    std::mt19937 rng(91);
    for (int round = 0; round < 200; round++) {
        std::string text;
        const int length = int(rng() % 3000);
        for (int i = 0; i < length; i++)
            text += rng() % 1500 == 0 ? ends[rng() % ends.size()] : pool[rng() % pool.size()];
        const auto [n, out] = Decode(text, -1);
        std::string block = text;
        const int m = base64_decode(block.data(), block.data(), (int)block.size(), (int)block.size());
        ASSERT_EQ(m, n) << "text of " << text.size();
        ASSERT_EQ(Bytes(block.begin(), block.begin() + m), Bytes(out.begin(), out.begin() + n))
            << "text of " << text.size();
    }
}

TEST(BitTools, BitsAndChecksum)
{
    unsigned char block[4] = {0, 0, 0, 0};
    SetBit(block, 0);
    SetBit(block, 9);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_EQ(block[1], 0x40);
    EXPECT_TRUE(TestBit(block, 9));
    ClearBit(block, 9);
    EXPECT_FALSE(TestBit(block, 9));
    EXPECT_EQ(SetBits(block, 4, 3, 0x5), 3ul); // bits 4 and 6 set
    EXPECT_EQ(block[0], 0x80 | 0x08 | 0x02);
    EXPECT_EQ(ReadBits(block, 4, 3), 0x5ul);
    EXPECT_EQ(ReadBits(block, 0, 1), 1ul);

    char data[6] = {0, 0, 1, 2, (char)0xFF, 3};
    EXPECT_EQ(CalcChecksum(data, 6), 0x0102 - 1 + 3);
    EXPECT_EQ(CalcChecksum(nullptr, 6), -1);

    unsigned char s[6] = {0, 1, 2, 3, 4, 5};
    SwapShortBytes(s, 6);
    EXPECT_EQ(s[1], 4);
    EXPECT_EQ(s[4], 1);
}
