#pragma once
// SHA-224, SHA-256, SHA-384 and SHA-512 with HMAC over each, for signing online
// requests. Contexts are plain records the caller owns; nothing allocates, logs
// or keeps state of its own. Byte counts are 64 bits wide, so streams of any
// practical length hash correctly (a 32-bit count would fail from 512 MiB on).

#include <cstdint>

constexpr uint32_t kSha224DigestSize = 28;
constexpr uint32_t kSha256DigestSize = 32;
constexpr uint32_t kSha384DigestSize = 48;
constexpr uint32_t kSha512DigestSize = 64;
constexpr uint32_t kSha256BlockSize = 64;
constexpr uint32_t kSha512BlockSize = 128;

struct Sha256Context {
    uint64_t hashed;                       // bytes compressed so far, whole blocks only
    uint32_t pending;                      // bytes waiting in the buffer, below one block
    uint8_t buffer[2 * kSha256BlockSize];  // the second block only takes padding
    uint32_t state[8];
};

struct Sha512Context {
    uint64_t hashed;
    uint32_t pending;
    uint8_t buffer[2 * kSha512BlockSize];
    uint64_t state[8];
};

using Sha224Context = Sha256Context;
using Sha384Context = Sha512Context;

struct HmacSha256Context {
    Sha256Context inner;
    Sha256Context outer;
    Sha256Context innerSaved;
    Sha256Context outerSaved;
    uint8_t innerKey[kSha256BlockSize];
    uint8_t outerKey[kSha256BlockSize];
};

struct HmacSha512Context {
    Sha512Context inner;
    Sha512Context outer;
    Sha512Context innerSaved;
    Sha512Context outerSaved;
    uint8_t innerKey[kSha512BlockSize];
    uint8_t outerKey[kSha512BlockSize];
};

using HmacSha224Context = HmacSha256Context;
using HmacSha384Context = HmacSha512Context;

void Sha224Init(Sha256Context* ctx);
void Sha224Update(Sha256Context* ctx, const uint8_t* data, uint32_t length);
void Sha224Final(Sha256Context* ctx, uint8_t* digest);
void Sha224(const uint8_t* data, uint32_t length, uint8_t* digest);

void Sha256Init(Sha256Context* ctx);
void Sha256Update(Sha256Context* ctx, const uint8_t* data, uint32_t length);
void Sha256Final(Sha256Context* ctx, uint8_t* digest);
void Sha256(const uint8_t* data, uint32_t length, uint8_t* digest);

void Sha384Init(Sha512Context* ctx);
void Sha384Update(Sha512Context* ctx, const uint8_t* data, uint32_t length);
void Sha384Final(Sha512Context* ctx, uint8_t* digest);
void Sha384(const uint8_t* data, uint32_t length, uint8_t* digest);

void Sha512Init(Sha512Context* ctx);
void Sha512Update(Sha512Context* ctx, const uint8_t* data, uint32_t length);
void Sha512Final(Sha512Context* ctx, uint8_t* digest);
void Sha512(const uint8_t* data, uint32_t length, uint8_t* digest);

// A code length above the digest size is cut to the digest size.
void HmacSha224Init(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength);
void HmacSha224Reinit(HmacSha256Context* ctx);
void HmacSha224Update(HmacSha256Context* ctx, const uint8_t* data, uint32_t length);
void HmacSha224Final(HmacSha256Context* ctx, uint8_t* code, uint32_t codeLength);
void HmacSha224(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength);

void HmacSha256Init(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength);
void HmacSha256Reinit(HmacSha256Context* ctx);
void HmacSha256Update(HmacSha256Context* ctx, const uint8_t* data, uint32_t length);
void HmacSha256Final(HmacSha256Context* ctx, uint8_t* code, uint32_t codeLength);
void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength);

void HmacSha384Init(HmacSha512Context* ctx, const uint8_t* key, uint32_t keyLength);
void HmacSha384Reinit(HmacSha512Context* ctx);
void HmacSha384Update(HmacSha512Context* ctx, const uint8_t* data, uint32_t length);
void HmacSha384Final(HmacSha512Context* ctx, uint8_t* code, uint32_t codeLength);
void HmacSha384(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength);

void HmacSha512Init(HmacSha512Context* ctx, const uint8_t* key, uint32_t keyLength);
void HmacSha512Reinit(HmacSha512Context* ctx);
void HmacSha512Update(HmacSha512Context* ctx, const uint8_t* data, uint32_t length);
void HmacSha512Final(HmacSha512Context* ctx, uint8_t* code, uint32_t codeLength);
void HmacSha512(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* code,
                uint32_t codeLength);
