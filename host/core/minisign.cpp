#include "core/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace orvo::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Real files are a few hundred bytes; anything far larger is not a minisign file.
constexpr size_t kMaxFileText = 16 * 1024;

bool ensureSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Splits into lines; a single final newline ends the last line, CRLF counts as one newline.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    if (text.empty())
        return out;
    if (text.back() == '\n')
        text.remove_suffix(1);
    size_t start = 0;
    while (true) {
        const size_t pos = text.find('\n', start);
        std::string_view line = text.substr(start, pos == std::string_view::npos ? text.npos : pos - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (pos == std::string_view::npos)
            return out;
        start = pos + 1;
    }
}

// Strict Base64 (standard alphabet, padded) of exactly N bytes.
template<size_t N> std::optional<std::array<std::uint8_t, N>> decodeExact(std::string_view b64)
{
    std::array<std::uint8_t, N> out {};
    size_t len = 0;
    const char *end = nullptr;
    if (sodium_base642bin(
            out.data(), out.size(), b64.data(), b64.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    if (len != N || end != b64.data() + b64.size())
        return std::nullopt;
    return out;
}

std::optional<std::string> decodeAny(std::string_view b64)
{
    std::string out(b64.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char *end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
            &len, &end, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    if (end != b64.data() + b64.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

bool hasControlChars(std::string_view s)
{
    return std::ranges::any_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

} // namespace

std::string keyIdHex(const KeyId &id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out.push_back(kHex[*it >> 4]);
        out.push_back(kHex[*it & 0xF]);
    }
    return out;
}

std::expected<PublicKey, std::string> parsePublicKey(std::string_view fileText)
{
    if (fileText.size() > kMaxFileText)
        return std::unexpected("public key file is too large");
    const auto ls = lines(fileText);
    if (ls.size() != 2)
        return std::unexpected("public key file must have a comment line and a key line");
    if (!ls[0].starts_with(kUntrustedPrefix) || hasControlChars(ls[0]))
        return std::unexpected("public key file does not start with an untrusted comment");
    const auto raw = decodeExact<42>(ls[1]);
    if (!raw)
        return std::unexpected("public key line is not a valid key");
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected("public key is not an Ed25519 key");
    PublicKey key;
    std::memcpy(key.keyId.data(), raw->data() + 2, key.keyId.size());
    std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
    return key;
}

std::expected<PublicKey, std::string> parsePublicKeyBase64(std::string_view base64)
{
    if (base64.empty())
        return std::unexpected("no update public key is configured");
    if (base64.size() > kMaxFileText)
        return std::unexpected("public key text is too large");
    const auto text = decodeAny(base64);
    if (!text)
        return std::unexpected("public key text is not Base64");
    return parsePublicKey(*text);
}

std::expected<Signature, std::string> parseSignature(std::string_view fileText)
{
    if (fileText.size() > kMaxFileText)
        return std::unexpected("signature file is too large");
    const auto ls = lines(fileText);
    if (ls.size() != 4)
        return std::unexpected("signature file must have exactly four lines");
    if (!ls[0].starts_with(kUntrustedPrefix) || hasControlChars(ls[0]))
        return std::unexpected("signature file does not start with an untrusted comment");
    const auto raw = decodeExact<74>(ls[1]);
    if (!raw)
        return std::unexpected("signature line is not a valid signature");
    Signature sig;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
        sig.algorithm = Algorithm::Plain;
    else if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
        sig.algorithm = Algorithm::Prehashed;
    else
        return std::unexpected("unknown signature algorithm");
    std::memcpy(sig.keyId.data(), raw->data() + 2, sig.keyId.size());
    std::memcpy(sig.signature.data(), raw->data() + 10, sig.signature.size());
    if (!ls[2].starts_with(kTrustedPrefix) || hasControlChars(ls[2]))
        return std::unexpected("signature file has no trusted comment");
    sig.trustedComment = std::string(ls[2].substr(kTrustedPrefix.size()));
    const auto global = decodeExact<64>(ls[3]);
    if (!global)
        return std::unexpected("global signature line is not a valid signature");
    sig.globalSignature = *global;
    return sig;
}

std::expected<Signature, std::string> parseSignatureText(std::string_view text)
{
    if (text.starts_with(kUntrustedPrefix))
        return parseSignature(text);
    if (text.size() > kMaxFileText * 2)
        return std::unexpected("signature text is too large");
    const auto decoded = decodeAny(text);
    if (!decoded)
        return std::unexpected("signature is neither a signature file nor its Base64");
    return parseSignature(*decoded);
}

namespace {

std::expected<void, std::string> checkHeader(const PublicKey &key, const Signature &sig)
{
    if (!ensureSodium())
        return std::unexpected("crypto library could not start");
    if (key.keyId != sig.keyId)
        return std::unexpected(
            "signed with another key (key id " + keyIdHex(sig.keyId) + ", expected " + keyIdHex(key.keyId) + ")");
    // The trusted comment is bound to this very signature.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
        return std::unexpected("trusted comment signature does not verify");
    return {};
}

std::expected<void, std::string> checkMessage(
    const PublicKey &key, const Signature &sig, std::span<const std::uint8_t> message)
{
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return std::unexpected("signature does not verify");
    return {};
}

} // namespace

std::expected<void, std::string> verify(const PublicKey &key, const Signature &sig, std::span<const std::uint8_t> data)
{
    if (auto ok = checkHeader(key, sig); !ok)
        return ok;
    if (sig.algorithm == Algorithm::Plain)
        return checkMessage(key, sig, data);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash {};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return checkMessage(key, sig, hash);
}

std::expected<void, std::string> verifyFile(
    const PublicKey &key, const Signature &sig, const std::filesystem::path &file)
{
    if (auto ok = checkHeader(key, sig); !ok)
        return ok;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read the downloaded file");

    std::vector<char> piece(64 * 1024);
    std::vector<std::uint8_t> whole; // only for the plain form, which signs the file itself
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0)
            break;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(piece.data());
        if (sig.algorithm == Algorithm::Plain)
            whole.insert(whole.end(), bytes, bytes + n);
        else
            crypto_generichash_update(&state, bytes, n);
    }
    if (in.bad())
        return std::unexpected("cannot read the downloaded file");
    if (sig.algorithm == Algorithm::Plain)
        return checkMessage(key, sig, whole);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash {};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return checkMessage(key, sig, hash);
}

} // namespace orvo::minisign
