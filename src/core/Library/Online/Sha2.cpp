/*
 * Computes SHA-224, SHA-256, SHA-384 and SHA-512 digests and the HMAC codes built on them. One set
 * of templates does the work; a family struct supplies word size, rounds and shifts, and the
 * public functions only pick the family, the start values and the output length. Data flows from
 * Update through a one-block buffer into Transform, and Final pads and writes the result. A
 * context must go through Init, then any number of Updates, then Final, and needs a new Init, or
 * Reinit for HMAC, before it is used again.
 */
#include "core/Library/Online/Sha2.h"

#include <cstring>

namespace {

// One constant per round, taken in order by Transform. A single changed digit would still compile
// but give digests that no other implementation agrees with.
constexpr uint32_t kRound256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The counterpart for the 64-bit family, with 80 entries for its 80 rounds.
constexpr uint64_t kRound512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL, 0x3956c25bf348b538ULL,
    0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL, 0xd807aa98a3030242ULL, 0x12835b0145706fbeULL,
    0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL, 0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL,
    0xc19bf174cf692694ULL, 0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL, 0x983e5152ee66dfabULL,
    0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL, 0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL,
    0x06ca6351e003826fULL, 0x142929670a0e6e70ULL, 0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL,
    0x53380d139d95b3dfULL, 0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL, 0xd192e819d6ef5218ULL,
    0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL, 0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL,
    0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL, 0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL,
    0x682e6ff3d6b2b8a3ULL, 0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL, 0xca273eceea26619cULL,
    0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL, 0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL,
    0x113f9804bef90daeULL, 0x1b710b35131c471bULL, 0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL,
    0x431d67c49c100d4cULL, 0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

// SHA-224 runs the same rounds as SHA-256 but from its own start values, so its digest is not
// simply a shortened SHA-256 digest.
constexpr uint32_t kInit224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                  0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr uint32_t kInit256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
// SHA-384 relates to SHA-512 in the same way: own start values, same rounds, fewer words written
// out.
constexpr uint64_t kInit384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                  0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                  0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
constexpr uint64_t kInit512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                  0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                  0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

template <typename Word>
constexpr Word Rotr(Word x, unsigned n) {
    // n must lie between 1 and the word's width less one, because with 0 the left shift would be
    // by the full width, which is undefined. For a 32-bit word, rotating 1 by 1 gives 0x80000000.
    return (x >> n) | (x << (sizeof(Word) * 8 - n));
}

template <typename Word>
Word ReadBigEndian(const uint8_t* p) {
    // Builds the word byte by byte, so the result does not depend on the machine's byte order or
    // on the alignment of p. The bytes 12 34 56 78 (hex) give 0x12345678.
    Word value = 0;
    for (unsigned i = 0; i < sizeof(Word); ++i) value = (value << 8) | p[i];
    return value;
}

template <typename Word>
void WriteBigEndian(Word value, uint8_t* p) {
    // Goes from the last byte to the first, taking the lowest eight bits each time. The test comes
    // before the decrement takes effect, so the unsigned counter ends cleanly after index 0.
    for (unsigned i = sizeof(Word); i-- > 0;) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// The word size, round count, schedule shifts and constants of the two families.
struct Family256 {
    using Word = uint32_t;
    using Context = Sha256Context;
    static constexpr uint32_t kBlock = kSha256BlockSize;
    static constexpr unsigned kRounds = 64;
    static constexpr const uint32_t* kRound = kRound256;
    static Word BigSigma0(Word x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
    static Word BigSigma1(Word x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
    static Word SmallSigma0(Word x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
    static Word SmallSigma1(Word x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }
};

// Has the same member names as Family256, which is what lets the templates below take either one.
// Here the words are 64 bits wide, and both the rounds and the shift distances differ.
struct Family512 {
    using Word = uint64_t;
    using Context = Sha512Context;
    static constexpr uint32_t kBlock = kSha512BlockSize;
    static constexpr unsigned kRounds = 80;
    static constexpr const uint64_t* kRound = kRound512;
    static Word BigSigma0(Word x) { return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39); }
    static Word BigSigma1(Word x) { return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41); }
    static Word SmallSigma0(Word x) { return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7); }
    static Word SmallSigma1(Word x) { return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6); }
};

// Compresses `blocks` whole blocks read straight from `data`.
template <typename F>
void Transform(typename F::Context* ctx, const uint8_t* data, uint64_t blocks) {
    using Word = typename F::Word;
    // The message schedule, one word per round. It is filled afresh for each block; only
    // ctx->state carries over from one block to the next.
    Word w[F::kRounds];
    for (uint64_t b = 0; b < blocks; ++b, data += F::kBlock) {
        // The first 16 words are the block itself: 16 times 4 bytes make 64, and 16 times 8 make
        // 128.
        for (unsigned t = 0; t < 16; ++t) w[t] = ReadBigEndian<Word>(data + t * sizeof(Word));
        // Each further word mixes four earlier ones, the oldest 16 places back, so the loop has to
        // run upwards. The sums are meant to wrap at the word size.
        for (unsigned t = 16; t < F::kRounds; ++t)
            w[t] = F::SmallSigma1(w[t - 2]) + w[t - 7] + F::SmallSigma0(w[t - 15]) + w[t - 16];
        // The second working variable is called bb because b already counts the blocks.
        Word a = ctx->state[0], bb = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
        Word e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
        for (unsigned t = 0; t < F::kRounds; ++t) {
            // The bracketed term picks bits: where e has a 1 the bit comes from f, elsewhere from
            // g.
            Word t1 = h + F::BigSigma1(e) + ((e & f) ^ (~e & g)) + F::kRound[t] + w[t];
            // This bracketed term is the majority of a, bb and c, bit by bit.
            Word t2 = F::BigSigma0(a) + ((a & bb) ^ (a & c) ^ (bb & c));
            // The variables move down one place, starting from the end so that each takes its
            // neighbour's old value. In particular, e must be computed from d before d is
            // overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        // The block's result is added to the state and does not replace it, so every earlier block
        // keeps its influence on the digest.
        ctx->state[0] += a;
        ctx->state[1] += bb;
        ctx->state[2] += c;
        ctx->state[3] += d;
        ctx->state[4] += e;
        ctx->state[5] += f;
        ctx->state[6] += g;
        ctx->state[7] += h;
    }
}

template <typename F, typename Word>
void Init(typename F::Context* ctx, const Word (&initial)[8]) {
    // hashed counts the bytes already compressed, pending those still waiting in the buffer. Their
    // sum is the message length that Final writes.
    ctx->hashed = 0;
    ctx->pending = 0;
    std::memcpy(ctx->state, initial, sizeof(ctx->state));
}

template <typename F>
void Update(typename F::Context* ctx, const uint8_t* data, uint32_t length) {
    // pending is always below the block size between calls, so there is room for at least one
    // byte. Example with 64-byte blocks: 10 bytes pending and 150 new ones give room 54, rest 96,
    // one whole block and a tail of 32. hashed grows by 128 and pending becomes 32.
    const uint32_t room = F::kBlock - ctx->pending;
    const uint32_t first = length < room ? length : room;
    // The guard keeps memcpy away from a null pointer when an empty piece of data is passed.
    if (first > 0) std::memcpy(ctx->buffer + ctx->pending, data, first);
    // Not yet a full block: the bytes just copied stay in the buffer and nothing is compressed.
    if (ctx->pending + length < F::kBlock) {
        ctx->pending += length;
        return;
    }
    const uint32_t rest = length - first;
    const uint32_t blocks = rest / F::kBlock;
    // The buffered block holds the older bytes and must be compressed before the blocks that
    // follow it in data.
    Transform<F>(ctx, ctx->buffer, 1);
    // Whole blocks are read from the caller's memory without a copy; with a count of 0 the call
    // does nothing.
    Transform<F>(ctx, data + first, blocks);
    const uint32_t tail = rest % F::kBlock;
    std::memcpy(ctx->buffer, data + first + static_cast<uint64_t>(blocks) * F::kBlock, tail);
    ctx->pending = tail;
    // The extra one is the block that was completed in the buffer.
    ctx->hashed += static_cast<uint64_t>(blocks + 1) * F::kBlock;
}

template <typename F>
void Final(typename F::Context* ctx, uint8_t* digest, unsigned words) {
    using Word = typename F::Word;
    // Room for the 0x80 byte and the length field (8 bytes, or 16 for SHA-384/512).
    const uint32_t lengthField = 2 * sizeof(Word);
    // The padding needs one byte for 0x80 plus the length field. With 64-byte blocks, 55 pending
    // bytes still fit into one block and 56 need a second; with 128-byte blocks the limit is 111.
    // The context's buffer must therefore hold two blocks.
    const unsigned blocks = ctx->pending > F::kBlock - lengthField - 1 ? 2 : 1;
    const uint32_t end = blocks * F::kBlock;
    // Clears everything behind the message first, so the bytes between the 0x80 mark and the
    // length are zero as the padding requires.
    std::memset(ctx->buffer + ctx->pending, 0, end - ctx->pending);
    ctx->buffer[ctx->pending] = 0x80;
    const uint64_t bytes = ctx->hashed + ctx->pending;
    // The length is written in bits, hence the shift by 3, and ends exactly at the end of the last
    // block.
    WriteBigEndian<uint64_t>(bytes << 3, ctx->buffer + end - 8);
    // The bit count's top three bits, for the 128-bit field of the wide family.
    if (lengthField == 16) WriteBigEndian<uint64_t>(bytes >> 61, ctx->buffer + end - 16);
    // This changes the state for good, so the context cannot take more data afterwards.
    Transform<F>(ctx, ctx->buffer, blocks);
    // The shorter digests leave out the last words of the state: 7 words of 4 bytes make 28, and 6
    // words of 8 bytes make 48.
    for (unsigned i = 0; i < words; ++i) WriteBigEndian<Word>(ctx->state[i], digest + i * sizeof(Word));
}

// The start function and the one-shot hash are template arguments because two variants share each
// family: HMAC-SHA-224 has to start, and shorten its long keys, with SHA-224 and not SHA-256.
template <typename F, typename HmacContext, void (*InitFn)(typename F::Context*),
          void (*OneShot)(const uint8_t*, uint32_t, uint8_t*)>
void HmacInit(HmacContext* ctx, const uint8_t* key, uint32_t keyLength) {
    uint8_t keyBlock[F::kBlock];
    // Keys shorter than a block are filled up with zero bytes, and an empty key leaves the block
    // all zero without key being read.
    std::memset(keyBlock, 0, sizeof(keyBlock));
    // Only a key longer than a block is hashed first. With 64-byte blocks, a 64-byte key is used
    // as it stands, while a 65-byte key is replaced by its digest.
    if (keyLength > F::kBlock)
        OneShot(key, keyLength, keyBlock);
    else if (keyLength > 0)
        std::memcpy(keyBlock, key, keyLength);
    for (uint32_t i = 0; i < F::kBlock; ++i) {
        ctx->innerKey[i] = keyBlock[i] ^ 0x36;
        ctx->outerKey[i] = keyBlock[i] ^ 0x5c;
    }
    InitFn(&ctx->inner);
    // The masked key is exactly one block, so it is compressed at once and nothing stays pending.
    Update<F>(&ctx->inner, ctx->innerKey, F::kBlock);
    InitFn(&ctx->outer);
    Update<F>(&ctx->outer, ctx->outerKey, F::kBlock);
    // Saved after the key block has gone in, so that Reinit can start the next message without the
    // key and without repeating these compressions.
    ctx->innerSaved = ctx->inner;
    ctx->outerSaved = ctx->outer;
}

template <typename HmacContext>
void HmacReinit(HmacContext* ctx) {
    // Relies on an earlier HmacInit having filled the saved contexts; it brings both hashes back
    // to the point just after the key.
    ctx->inner = ctx->innerSaved;
    ctx->outer = ctx->outerSaved;
}

template <typename F, typename HmacContext>
void HmacFinal(HmacContext* ctx, uint8_t* code, uint32_t codeLength, unsigned words) {
    // Sized for all eight words, so it also holds the shorter digests.
    uint8_t digest[sizeof(typename F::Word) * 8];
    const uint32_t digestSize = words * sizeof(typename F::Word);
    // The inner digest has to be finished first, because it is the message of the outer hash. The
    // buffer can be reused since Update has taken in its bytes before the second Final writes to
    // it.
    Final<F>(&ctx->inner, digest, words);
    Update<F>(&ctx->outer, digest, digestSize);
    Final<F>(&ctx->outer, digest, words);
    // A shorter code takes the leading bytes of the digest. If codeLength is larger than the
    // digest, the bytes beyond it are left unwritten.
    std::memcpy(code, digest, codeLength < digestSize ? codeLength : digestSize);
}

}  // namespace

void Sha224Init(Sha256Context* ctx) { Init<Family256>(ctx, kInit224); }
// Identical to the SHA-256 update; the variants differ only in their start values and in how many
// words Final writes.
void Sha224Update(Sha256Context* ctx, const uint8_t* data, uint32_t length) { Update<Family256>(ctx, data, length); }
// Seven words, so digest must have room for 28 bytes.
void Sha224Final(Sha256Context* ctx, uint8_t* digest) { Final<Family256>(ctx, digest, 7); }
void Sha224(const uint8_t* data, uint32_t length, uint8_t* digest) {
    Sha256Context ctx;
    Sha224Init(&ctx);
    Sha224Update(&ctx, data, length);
    Sha224Final(&ctx, digest);
}

void Sha256Init(Sha256Context* ctx) { Init<Family256>(ctx, kInit256); }
void Sha256Update(Sha256Context* ctx, const uint8_t* data, uint32_t length) { Update<Family256>(ctx, data, length); }
// All eight words are written, 32 bytes in all.
void Sha256Final(Sha256Context* ctx, uint8_t* digest) { Final<Family256>(ctx, digest, 8); }
void Sha256(const uint8_t* data, uint32_t length, uint8_t* digest) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, data, length);
    Sha256Final(&ctx, digest);
}

void Sha384Init(Sha512Context* ctx) { Init<Family512>(ctx, kInit384); }
void Sha384Update(Sha512Context* ctx, const uint8_t* data, uint32_t length) { Update<Family512>(ctx, data, length); }
// Six 64-bit words, so digest must have room for 48 bytes.
void Sha384Final(Sha512Context* ctx, uint8_t* digest) { Final<Family512>(ctx, digest, 6); }
void Sha384(const uint8_t* data, uint32_t length, uint8_t* digest) {
    Sha512Context ctx;
    Sha384Init(&ctx);
    Sha384Update(&ctx, data, length);
    Sha384Final(&ctx, digest);
}

void Sha512Init(Sha512Context* ctx) { Init<Family512>(ctx, kInit512); }
void Sha512Update(Sha512Context* ctx, const uint8_t* data, uint32_t length) { Update<Family512>(ctx, data, length); }
// Eight 64-bit words, 64 bytes in all.
void Sha512Final(Sha512Context* ctx, uint8_t* digest) { Final<Family512>(ctx, digest, 8); }
void Sha512(const uint8_t* data, uint32_t length, uint8_t* digest) {
    Sha512Context ctx;
    Sha512Init(&ctx);
    Sha512Update(&ctx, data, length);
    Sha512Final(&ctx, digest);
}

// Passes the SHA-224 functions along, so both the hashing of long keys and the start values match
// this variant.
void HmacSha224Init(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength) {
    HmacInit<Family256, HmacSha256Context, Sha224Init, Sha224>(ctx, key, keyLength);
}
void HmacSha224Reinit(HmacSha256Context* ctx) { HmacReinit(ctx); }
// Message bytes go into the inner hash only; the outer one waits with its key block until the
// final step.
void HmacSha224Update(HmacSha256Context* ctx, const uint8_t* data, uint32_t length) {
    Update<Family256>(&ctx->inner, data, length);
}
// codeLength may be below 28 for a shortened code, but the underlying hash is always finished in
// full.
void HmacSha224Final(HmacSha256Context* ctx, uint8_t* code, uint32_t codeLength) {
    HmacFinal<Family256>(ctx, code, codeLength, 7);
}
// One-shot form with a context of its own. For many messages under one key, Init once and Reinit
// between them saves the work on the key.
void HmacSha224(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength) {
    HmacSha256Context ctx;
    HmacSha224Init(&ctx, key, keyLength);
    HmacSha224Update(&ctx, message, messageLength);
    HmacSha224Final(&ctx, code, codeLength);
}

void HmacSha256Init(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength) {
    HmacInit<Family256, HmacSha256Context, Sha256Init, Sha256>(ctx, key, keyLength);
}
// To be called after Final and before the next message under the same key.
void HmacSha256Reinit(HmacSha256Context* ctx) { HmacReinit(ctx); }
void HmacSha256Update(HmacSha256Context* ctx, const uint8_t* data, uint32_t length) {
    Update<Family256>(&ctx->inner, data, length);
}
// Up to 32 bytes are written to code, fewer when codeLength is smaller.
void HmacSha256Final(HmacSha256Context* ctx, uint8_t* code, uint32_t codeLength) {
    HmacFinal<Family256>(ctx, code, codeLength, 8);
}
void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength) {
    HmacSha256Context ctx;
    HmacSha256Init(&ctx, key, keyLength);
    HmacSha256Update(&ctx, message, messageLength);
    HmacSha256Final(&ctx, code, codeLength);
}

// Uses the wide family, so a key counts as long only above 128 bytes and is then cut to a 48-byte
// SHA-384 digest.
void HmacSha384Init(HmacSha512Context* ctx, const uint8_t* key, uint32_t keyLength) {
    HmacInit<Family512, HmacSha512Context, Sha384Init, Sha384>(ctx, key, keyLength);
}
void HmacSha384Reinit(HmacSha512Context* ctx) { HmacReinit(ctx); }
void HmacSha384Update(HmacSha512Context* ctx, const uint8_t* data, uint32_t length) {
    Update<Family512>(&ctx->inner, data, length);
}
// Six words limit the code to 48 bytes.
void HmacSha384Final(HmacSha512Context* ctx, uint8_t* code, uint32_t codeLength) {
    HmacFinal<Family512>(ctx, code, codeLength, 6);
}
void HmacSha384(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength) {
    HmacSha512Context ctx;
    HmacSha384Init(&ctx, key, keyLength);
    HmacSha384Update(&ctx, message, messageLength);
    HmacSha384Final(&ctx, code, codeLength);
}

// A key of more than 128 bytes is replaced by its 64-byte SHA-512 digest; the rest of the key
// block stays zero.
void HmacSha512Init(HmacSha512Context* ctx, const uint8_t* key, uint32_t keyLength) {
    HmacInit<Family512, HmacSha512Context, Sha512Init, Sha512>(ctx, key, keyLength);
}
void HmacSha512Reinit(HmacSha512Context* ctx) { HmacReinit(ctx); }
void HmacSha512Update(HmacSha512Context* ctx, const uint8_t* data, uint32_t length) {
    Update<Family512>(&ctx->inner, data, length);
}
// Up to 64 bytes are written to code.
void HmacSha512Final(HmacSha512Context* ctx, uint8_t* code, uint32_t codeLength) {
    HmacFinal<Family512>(ctx, code, codeLength, 8);
}
void HmacSha512(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength) {
    HmacSha512Context ctx;
    HmacSha512Init(&ctx, key, keyLength);
    HmacSha512Update(&ctx, message, messageLength);
    HmacSha512Final(&ctx, code, codeLength);
}
