// Authenticode signatures read by the stand-in backend, on small Windows
// executables signed here by Debian's osslsigncode with a throwaway
// certificate, and on signatures damaged on purpose.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/pe_image.h"
#include "platform/platform.h"
#include "tests/support/pe_image_builder.h"
#include "tests/support/temp_dir.h"

namespace velmora::platform {

namespace {

using ziptest::TempDir;

// True only when the shell reports status 0. Output is discarded, so a failing tool shows up only
// as false.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A failed read is recorded as a test failure and gives an empty string, so the caller goes on
// instead of stopping here.
std::string readBack(const std::string& path) {
    Result<std::string> bytes = readFile(path);
    EXPECT_TRUE(bytes) << bytes.error().text();
    return bytes ? *bytes : std::string();
}

// Makes the key, certificate and signed files once for the whole suite, since generating and
// signing are slow external commands. Tests read those files and write altered copies under other
// names, so they do not depend on the order they run in.
class ExecutableSignatures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string key = *dir_ / "key.pem";
        const std::string cert = *dir_ / "cert.pem";
        unsigned_ = dir_->write("unsigned.exe", petest::smallPeImage());
        // The steps stop at the first failure, and their order matters: signing needs the key and
        // certificate from the step before. The last step wraps the same executable as ordinary
        // PKCS#7 data, which gives a well-formed signature over content that is not Authenticode.
        ready_ = run("command -v osslsigncode") &&
                 run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Velmora test'"
                     " -keyout " +
                     key + " -out " + cert) &&
                 sign("sha256", *dir_ / "signed.exe") && sign("sha1", *dir_ / "signed-sha1.exe") &&
                 run("openssl smime -sign -binary -nodetach -outform DER -in " + unsigned_ +
                     " -signer " + cert + " -inkey " + key + " -out " + (*dir_ / "other.p7"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Reads the unsigned file and writes the result to a new one, so both digests start from the
    // same bytes.
    static bool sign(const std::string& digest, const std::string& out) {
        return run("osslsigncode sign -certs " + (*dir_ / "cert.pem") + " -key " +
                   (*dir_ / "key.pem") + " -h " + digest + " -in " + unsigned_ + " -out " + out);
    }

    // Skipping here keeps the test body from running, so a machine without the tools reports
    // skipped tests, not failed ones.
    void SetUp() override {
        if (!ready_) {
            GTEST_SKIP() << "needs openssl and osslsigncode to sign test executables";
        }
    }

    static std::string signedImage() { return readBack(*dir_ / "signed.exe"); }

    // The PKCS#7 signed data of the signed image, without the table's padding.
    static std::string signedData() {
        // The image has to stay alive while the view into it is used; the return below copies the
        // bytes out.
        const std::string image = signedImage();
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        EXPECT_TRUE(layout);
        Result<std::string_view> der = peSignedData(image, *layout);
        EXPECT_TRUE(der);
        // Plain char may be signed, and a length byte of 0x80 or more would then turn negative
        // before the shift.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>((*der)[i]); };
        EXPECT_EQ(byte(1), 0x82);  // a two-byte length
        // Four header bytes, the tag, 0x82 and two length bytes, come before the content. With
        // length bytes 05 10 the content is 1296 bytes and the whole is 1300.
        return std::string(der->substr(0, 4 + (byte(2) << 8 | byte(3))));
    }

    // Goes through a real file, because the function under test takes a path.
    static Result<ExecutableSignature> check(const std::string& name, const std::string& bytes) {
        return executableSignature(dir_->write(name, bytes));
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::string unsigned_;
    static inline bool ready_ = false;
};

TEST_F(ExecutableSignatures, CoversTheFileItSignedWithEitherDigest) {
    for (const char* name : {"signed.exe", "signed-sha1.exe"}) {
        Result<ExecutableSignature> signature = executableSignature(*dir_ / name);
        ASSERT_TRUE(signature) << name << ": " << signature.error().text();
        EXPECT_EQ(signature->coverage, SignatureCoverage::covers) << name;
        // Coverage says only that the digest fits the file. The chain to a trusted root is
        // reported as not checked, so a throwaway certificate is enough.
        EXPECT_EQ(signature->chain, SignatureChain::notChecked) << name;
    }
}

// An unsigned executable and a file of another kind are both successful answers with their own
// coverage value; only a file that cannot be opened is an error.
TEST_F(ExecutableSignatures, TellsUnsignedExecutablesAndOtherFiles) {
    Result<ExecutableSignature> bare = executableSignature(unsigned_);
    ASSERT_TRUE(bare) << bare.error().text();
    EXPECT_EQ(bare->coverage, SignatureCoverage::notSigned);
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one.
    Result<ExecutableSignature> elf = check("velmora",
                                            "\x7f"
                                            "ELF and more");
    ASSERT_TRUE(elf) << elf.error().text();
    EXPECT_EQ(elf->coverage, SignatureCoverage::notExecutable);
    Result<ExecutableSignature> missing = executableSignature(*dir_ / "missing.exe");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().isNotExist());
}

// The checksum and the table's entry are rewritten by signing and left out
// of the digest; every other byte counts, and so does one appended after it.
TEST_F(ExecutableSignatures, NoLongerCoversAFileChangedAfterSigning) {
    struct Change {
        const char* what;
        std::size_t at;
        SignatureCoverage coverage;
    };
    // The time stamp lies 8 bytes into the PE header: 4 of signature, 2 for the machine and 2 for
    // the section count.
    const Change changes[] = {
        {"the checksum", petest::kChecksumAt, SignatureCoverage::covers},
        {"the file header's time stamp", petest::kPeAt + 8, SignatureCoverage::changed},
        {"a byte of code", petest::kSectionAt, SignatureCoverage::changed},
        {"the last byte before the table", petest::kImageSize - 1, SignatureCoverage::changed},
    };
    for (const Change& change : changes) {
        std::string image = signedImage();
        // Flips one bit and keeps the size. Each round starts from a fresh copy of the signed
        // image, so changes do not add up.
        image[change.at] = static_cast<char>(image[change.at] ^ 0x01);
        Result<ExecutableSignature> signature = check("changed.exe", image);
        ASSERT_TRUE(signature) << change.what << ": " << signature.error().text();
        EXPECT_EQ(signature->coverage, change.coverage) << change.what;
    }
    Result<ExecutableSignature> appended = check("appended.exe", signedImage() + "x");
    ASSERT_TRUE(appended) << appended.error().text();
    EXPECT_EQ(appended->coverage, SignatureCoverage::changed);
}

TEST_F(ExecutableSignatures, RefusesSignaturesThatCannotBeReadOrDoNotHold) {
    std::string forged = signedData();
    // Changes the tenth byte from the end, inside the signer's signature value. The structure
    // stays readable and the digest still fits the image, so only the check of the signature
    // itself can fail.
    forged[forged.size() - 10] = static_cast<char>(forged[forged.size() - 10] ^ 0x01);
    struct Hostile {
        const char* what;
        std::string der;
        const char* error;
    };
    // The cases fail at successive stages: parsing the data, finding Authenticode content in it,
    // then verifying the signer. The full error text is compared, so a failure at the wrong stage
    // is noticed.
    const Hostile cases[] = {
        {"no DER", std::string(64, '\x30'), "the signature cannot be read: no PKCS#7 signed data"},
        {"cut in half", signedData().substr(0, signedData().size() / 2),
         "the signature cannot be read: no PKCS#7 signed data"},
        {"signed data of a document", readBack(*dir_ / "other.p7"),
         "the signature cannot be read: it signs no Authenticode content"},
        {"a signature value changed", forged,
         "the signer's signature over the signed digest does not hold"},
    };
    for (const Hostile& c : cases) {
        Result<ExecutableSignature> signature = check(
            "hostile.exe",
            petest::withCertificateTable(petest::smallPeImage(), petest::certificateEntry(c.der)));
        ASSERT_FALSE(signature) << c.what;
        EXPECT_EQ(signature.error().text(), c.error) << c.what;
    }
}

}  // namespace

}  // namespace velmora::platform
