// POSIX stand-in backend: Authenticode signatures read with libcrypto. There
// is no store of roots trusted for Windows code signing here, so the signer's
// chain is not followed; the signer's own signature over the signed digest is
// checked all the same, since a digest that nobody signed proves nothing.

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "base/pe_image.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// SpcAttributeTypeAndOptionalValue ::= SEQUENCE {
//     type OBJECT IDENTIFIER, value ANY OPTIONAL }
struct SpcAttributeTypeAndOptionalValue {
    ASN1_OBJECT* type;
    ASN1_TYPE* value;
};

// SpcIndirectDataContent ::= SEQUENCE {
//     data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }
// DigestInfo is the same SEQUENCE of an algorithm and an octet string as
// X509_SIG.
struct SpcIndirectDataContent {
    SpcAttributeTypeAndOptionalValue* data;
    X509_SIG* messageDigest;
};

// The templates libcrypto decodes the two by; the macros read as the ASN.1.
// clang-format off
ASN1_SEQUENCE(SpcAttributeTypeAndOptionalValue) = {
    ASN1_SIMPLE(SpcAttributeTypeAndOptionalValue, type, ASN1_OBJECT),
    ASN1_OPT(SpcAttributeTypeAndOptionalValue, value, ASN1_ANY)
} ASN1_SEQUENCE_END(SpcAttributeTypeAndOptionalValue);

ASN1_SEQUENCE(SpcIndirectDataContent) = {
    ASN1_SIMPLE(SpcIndirectDataContent, data, SpcAttributeTypeAndOptionalValue),
    ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, X509_SIG)
} ASN1_SEQUENCE_END(SpcIndirectDataContent);
// clang-format on

constexpr const char* kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

struct Pkcs7Free {
    void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
struct IndirectDataFree {
    void operator()(SpcIndirectDataContent* content) const {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(content),
                       ASN1_ITEM_rptr(SpcIndirectDataContent));
    }
};
struct ObjectFree {
    void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;
using IndirectData = std::unique_ptr<SpcIndirectDataContent, IndirectDataFree>;

bool isObject(const ASN1_OBJECT* object, const char* oid) {
    std::unique_ptr<ASN1_OBJECT, ObjectFree> wanted(OBJ_txt2obj(oid, 1));
    return object != nullptr && wanted != nullptr && OBJ_cmp(object, wanted.get()) == 0;
}

// The digest a signature holds for its file, with the algorithm it was made by.
struct SignedDigest {
    const EVP_MD* algorithm = nullptr;
    std::string digest;
};

Error unreadable(const std::string& why) {
    return Error("the signature cannot be read: " + why);
}

// The signer signed the content octets of the indirect data, without their
// SEQUENCE header; libcrypto takes the header apart.
Status checkSigner(PKCS7* p7, const ASN1_STRING* indirectData) {
    const unsigned char* content = ASN1_STRING_get0_data(indirectData);
    const long total = ASN1_STRING_length(indirectData);
    const unsigned char* inside = content;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    if ((ASN1_get_object(&inside, &length, &tag, &tagClass, total) & 0x80) != 0 ||
        inside + length != content + total) {
        return unreadable("the signed content is malformed");
    }
    std::unique_ptr<BIO, BioFree> signedBytes(BIO_new_mem_buf(inside, static_cast<int>(length)));
    const bool holds =
        signedBytes != nullptr && PKCS7_verify(p7, nullptr, nullptr, signedBytes.get(), nullptr,
                                               PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    ERR_clear_error();
    if (!holds) {
        return Error("the signer's signature over the signed digest does not hold");
    }
    return {};
}

Result<SignedDigest> signedDigestOf(std::string_view signedData) {
    const auto* der = reinterpret_cast<const unsigned char*>(signedData.data());
    Pkcs7 p7(d2i_PKCS7(nullptr, &der, static_cast<long>(signedData.size())));
    ERR_clear_error();
    if (p7 == nullptr || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
        return unreadable("no PKCS#7 signed data");
    }
    PKCS7* contents = p7->d.sign->contents;
    if (contents == nullptr || !isObject(contents->type, kIndirectDataOid) ||
        contents->d.other == nullptr || contents->d.other->type != V_ASN1_SEQUENCE) {
        return unreadable("it signs no Authenticode content");
    }
    const ASN1_STRING* sequence = contents->d.other->value.sequence;
    const unsigned char* inner = ASN1_STRING_get0_data(sequence);
    IndirectData indirect(reinterpret_cast<SpcIndirectDataContent*>(ASN1_item_d2i(
        nullptr, &inner, ASN1_STRING_length(sequence), ASN1_ITEM_rptr(SpcIndirectDataContent))));
    ERR_clear_error();
    if (indirect == nullptr || !isObject(indirect->data->type, kPeImageDataOid)) {
        return unreadable("it signs no Windows executable");
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(indirect->messageDigest, &algorithm, &digest);
    const ASN1_OBJECT* algorithmObject = nullptr;
    X509_ALGOR_get0(&algorithmObject, nullptr, nullptr, algorithm);
    SignedDigest found;
    found.algorithm = EVP_get_digestbyobj(algorithmObject);
    if (found.algorithm == nullptr ||
        ASN1_STRING_length(digest) != EVP_MD_get_size(found.algorithm)) {
        return unreadable("a digest of unknown algorithm");
    }
    const auto* bytes = ASN1_STRING_get0_data(digest);
    found.digest.assign(reinterpret_cast<const char*>(bytes),
                        static_cast<std::size_t>(ASN1_STRING_length(digest)));
    if (Status signer = checkSigner(p7.get(), sequence); !signer.ok()) {
        return signer.error();
    }
    return found;
}

// The image's Authenticode digest: everything before the certificate table
// but the two header fields that signing rewrites.
std::string authenticodeDigest(std::string_view image, const PeSignatureLayout& layout,
                               const EVP_MD* algorithm) {
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), algorithm, nullptr);
    const std::size_t ranges[][2] = {{0, layout.checksumAt},
                                     {layout.checksumAt + 4, layout.securityEntryAt},
                                     {layout.securityEntryAt + 8, layout.tableAt}};
    for (const auto& range : ranges) {
        EVP_DigestUpdate(ctx.get(), image.data() + range[0], range[1] - range[0]);
    }
    std::string digest(static_cast<std::size_t>(EVP_MD_get_size(algorithm)), '\0');
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    return digest;
}

}  // namespace

namespace backend {

Result<ExecutableSignature> checkSignature(const std::string&, std::string_view image,
                                           const PeSignatureLayout& layout) {
    Result<std::string_view> signedData = peSignedData(image, layout);
    if (!signedData) {
        return signedData.error();
    }
    Result<SignedDigest> digest = signedDigestOf(*signedData);
    if (!digest) {
        return digest.error();
    }
    ExecutableSignature signature;
    signature.coverage = authenticodeDigest(image, layout, digest->algorithm) == digest->digest
                             ? SignatureCoverage::covers
                             : SignatureCoverage::changed;
    return signature;
}

}  // namespace backend

}  // namespace velmora::platform
