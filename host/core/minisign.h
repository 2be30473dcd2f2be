#pragma once
// Minisign signatures (Ed25519 through libsodium): public-key and signature files, the plain
// "Ed" and prehashed "ED" forms, and the trusted-comment signature. Release installers are only
// ever started after verify() has accepted them.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvo::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId keyId {};
    std::array<std::uint8_t, 32> key {};
};

enum class Algorithm {
    Plain, // "Ed": the signature covers the file itself
    Prehashed, // "ED": the signature covers BLAKE2b-512 of the file
};

struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId keyId {};
    std::array<std::uint8_t, 64> signature {};
    std::string trustedComment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature {};
};

// Key id as minisign prints it (upper-case hex, most significant byte first).
std::string keyIdHex(const KeyId &id);

// A public-key file: "untrusted comment: ..." and the Base64 key line.
std::expected<PublicKey, std::string> parsePublicKey(std::string_view fileText);
// The Base64 text of a whole public-key file (the form the deployment carries).
std::expected<PublicKey, std::string> parsePublicKeyBase64(std::string_view base64);

// A signature file: untrusted comment, signature line, trusted comment, global signature.
std::expected<Signature, std::string> parseSignature(std::string_view fileText);
// Either the signature file text itself or the Base64 of it (release manifests carry both
// forms in the wild).
std::expected<Signature, std::string> parseSignatureText(std::string_view text);

// Checks key id, the trusted-comment signature and the file signature.
std::expected<void, std::string> verify(const PublicKey &key, const Signature &sig, std::span<const std::uint8_t> data);
// Same, reading the file in pieces (prehashed signatures never hold the whole file).
std::expected<void, std::string> verifyFile(
    const PublicKey &key, const Signature &sig, const std::filesystem::path &file);

} // namespace orvo::minisign
