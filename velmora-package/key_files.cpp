/*
 * Turns P-256 keys into PEM text and back with a small DER writer and a small DER reader. Writing
 * nests tlv calls from the innermost element outwards and hands the result to pemOf; reading takes
 * the block out of the PEM text with derInFile and walks it with one DerReader per nesting level.
 * The layout accepted is narrow: the algorithm must equal kAlgorithm, the point must be
 * uncompressed, and a private key must carry a public key, which is then tried against the secret
 * by signing.
 */
#include "velmora-package/key_files.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "velmora-package/pem.h"

namespace velmora {

namespace {

// DER of the algorithm identifier {id-ecPublicKey, prime256v1}.
constexpr std::string_view kAlgorithm =
    "\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07";
// The curve's object identifier without its tag and length, the form in which take returns
// content.
constexpr std::string_view kCurve = kAlgorithm.substr(kAlgorithm.size() - 8);
// A bit string's content opens with its count of unused bits, here 0, then comes the point's form
// byte. The length is given because a plain literal would end at the zero.
constexpr std::string_view kUncompressedPoint = std::string_view("\x00\x04", 2);
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kParameters = 0xA0;
constexpr unsigned char kPublicKey = 0xA1;

std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One length byte is written, so `content` must stay below 256 bytes; from 128 on, DER wants 0x81
// before it. The outermost element of a private key holds 3 + 21 + 111 = 135 bytes and so starts
// 30 81 87.
std::string tlv(unsigned char tag, std::string_view content) {
    std::string out(1, static_cast<char>(tag));
    if (content.size() >= 0x80) {
        out += '\x81';
    }
    out += static_cast<char>(content.size());
    return out + std::string(content);
}

std::string pointBits(const platform::EcPublicKey& key) {
    return tlv(kBitString,
               std::string(kUncompressedPoint) + std::string(bytesOf(key.data(), key.size())));
}

// DER read one element at a time; only the definite lengths of up to two
// bytes that keys of this size need.
class DerReader {
  public:
    explicit DerReader(std::string_view bytes) : rest_(bytes) {}

    // The content of the next element if it has `tag`, moving past it; on a mismatch or a cut-off
    // element the reader stays where it was. The view points into the bytes the reader was given,
    // which must outlive it.
    std::optional<std::string_view> take(unsigned char tag) {
        if (rest_.size() < 2 || static_cast<unsigned char>(rest_[0]) != tag) {
            return {};
        }
        std::size_t length = static_cast<unsigned char>(rest_[1]);
        std::size_t header = 2;
        // Above 0x80 the low bits count the length bytes that follow: 81 87 gives one octet, a
        // length of 135 and a header of 3.
        if (length > 0x80) {
            std::size_t octets = length - 0x80;
            if (octets > 2 || rest_.size() < 2 + octets) {
                return {};
            }
            length = 0;
            for (std::size_t i = 0; i < octets; ++i) {
                length = (length << 8) | static_cast<unsigned char>(rest_[2 + i]);
            }
            header += octets;
        } else if (length == 0x80) {
            return {};
        }
        // The header is known to fit by now, so this subtraction cannot wrap.
        if (rest_.size() - header < length) {
            return {};
        }
        std::string_view content = rest_.substr(header, length);
        rest_.remove_prefix(header + length);
        return content;
    }
    bool next(unsigned char tag) const {
        return !rest_.empty() && static_cast<unsigned char>(rest_[0]) == tag;
    }
    bool atEnd() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// Takes the optional as take returns it, so a missing element and a malformed one fail alike.
std::optional<platform::EcPublicKey> pointOf(std::optional<std::string_view> bits) {
    if (!bits || bits->size() != 2 + 64 || bits->substr(0, 2) != kUncompressedPoint) {
        return {};
    }
    platform::EcPublicKey key{};
    std::copy_n(bits->begin() + 2, key.size(), key.begin());
    return key;
}

Result<std::string> derInFile(const std::string& path, std::string_view label) {
    Result<std::string> text = platform::readFile(path);
    if (!text) {
        return text.error();
    }
    std::optional<std::string> der = derOfPem(*text, label);
    // The text may hold a private key, so it is wiped whether or not a block was found; `der` is a
    // string of its own.
    platform::wipeMemory(text->data(), text->size());
    if (!der) {
        return Error(path + " holds no PEM \"" + std::string(label) + "\" block");
    }
    return *der;
}

// The inner ECPrivateKey: version 1, the secret, the curve (optional), the
// public key.
bool readEcPrivateKey(std::string_view der, platform::EcPrivateKey& key) {
    DerReader outer(der);
    std::optional<std::string_view> body = outer.take(kSequence);
    if (!body || !outer.atEnd()) {
        return false;
    }
    DerReader inner(*body);
    std::optional<std::string_view> version = inner.take(kInteger);
    std::optional<std::string_view> secret = inner.take(kOctetString);
    // An empty optional is unequal to any value, so a missing version is refused here too.
    if (version != std::string_view("\x01", 1) || !secret || secret->size() != key.secret.size()) {
        return false;
    }
    // Filled before the rest is checked: after a false return `key` may be half set and must not
    // be used.
    std::copy(secret->begin(), secret->end(), key.secret.begin());
    // The curve may be left out, as the outer algorithm has named it already; where present, it
    // must be this one and nothing more.
    if (inner.next(kParameters)) {
        std::optional<std::string_view> parameters = inner.take(kParameters);
        DerReader curve(parameters.value_or(std::string_view()));
        if (!parameters || curve.take(kObjectId) != kCurve || !curve.atEnd()) {
            return false;
        }
    }
    std::optional<std::string_view> publicKey = inner.take(kPublicKey);
    if (!publicKey) {
        return false;
    }
    DerReader bits(*publicKey);
    std::optional<platform::EcPublicKey> point = pointOf(bits.take(kBitString));
    if (!point || !bits.atEnd() || !inner.atEnd()) {
        return false;
    }
    key.publicKey = *point;
    return true;
}

// A key that signs what its public key verifies belongs to it.
bool belongTogether(const platform::EcPrivateKey& key) {
    // The probe's text has no meaning of its own; a failure to sign counts as not belonging.
    const platform::Sha256 probe = platform::sha256Bytes("velmora key pair probe");
    Result<platform::EcSignature> signature = platform::signDigest(key, probe);
    return signature && platform::signatureHolds(key.publicKey, probe, *signature);
}

}  // namespace

std::string privateKeyFileText(const platform::EcPrivateKey& key) {
    std::string ecKey =
        tlv(kSequence, "\x02\x01\x01" +
                           tlv(kOctetString, bytesOf(key.secret.data(), key.secret.size())) +
                           tlv(kPublicKey, pointBits(key.publicKey)));
    std::string der = tlv(kSequence, std::string("\x02\x01\x00", 3) + std::string(kAlgorithm) +
                                         tlv(kOctetString, ecKey));
    std::string text = pemOf("PRIVATE KEY", der);
    // The returned text still holds the secret, and wiping it falls to the caller, as keygen does.
    platform::wipeMemory(ecKey.data(), ecKey.size());
    platform::wipeMemory(der.data(), der.size());
    return text;
}

std::string publicKeyFileText(const platform::EcPublicKey& key) {
    return pemOf("PUBLIC KEY", tlv(kSequence, std::string(kAlgorithm) + pointBits(key)));
}

Result<platform::EcPrivateKey> readPrivateKeyFile(const std::string& path) {
    Result<std::string> der = derInFile(path, "PRIVATE KEY");
    if (!der) {
        return der.error();
    }
    DerReader outer(*der);
    std::optional<std::string_view> body = outer.take(kSequence);
    DerReader info(body.value_or(std::string_view()));
    platform::EcPrivateKey key;
    // substr(2) drops the tag and length of kAlgorithm, since take returns content only.
    bool read = body && outer.atEnd() && info.take(kInteger) == std::string_view("\x00", 1) &&
                info.take(kSequence) == kAlgorithm.substr(2);
    std::optional<std::string_view> ecKey = read ? info.take(kOctetString) : std::nullopt;
    read = ecKey && readEcPrivateKey(*ecKey, key);
    // `ecKey` points into `der`, so the wipe has to wait until the key has been copied out.
    platform::wipeMemory(der->data(), der->size());
    if (!read) {
        return Error(path +
                     " holds no P-256 private key with its public key (PKCS#8, as keygen and "
                     "openssl write it)");
    }
    if (!belongTogether(key)) {
        return Error(path + ": its public key does not belong to its private key");
    }
    return key;
}

Result<platform::EcPublicKey> readPublicKeyFile(const std::string& path) {
    Result<std::string> der = derInFile(path, "PUBLIC KEY");
    if (!der) {
        return der.error();
    }
    DerReader outer(*der);
    std::optional<std::string_view> body = outer.take(kSequence);
    DerReader info(body.value_or(std::string_view()));
    std::optional<platform::EcPublicKey> key;
    if (body && outer.atEnd() && info.take(kSequence) == kAlgorithm.substr(2)) {
        key = pointOf(info.take(kBitString));
    }
    if (!key || !info.atEnd()) {
        return Error(path + " holds no uncompressed P-256 public key (SubjectPublicKeyInfo)");
    }
    return *key;
}

}  // namespace velmora
