// velmora-package: writes the packaging block (the key material's password
// and the digests the anti-tamper checks compare with) into a copy of a built
// starter of either target, so a starter is made for any application archive
// without recompiling.
//
//   velmora-package --starter IN --output OUT --password-file FILE
//                   --app-archive JAR --runtime-archive ZIP

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "starter/packaging/encoder.h"
#include "zip/entry_digest.h"

namespace fs = std::filesystem;

namespace velmora {

namespace {

// The runtime's Java executable, as the starter finds it after extraction.
constexpr const char* kJavaEntry = "bin/java.exe";

const char* const kOptions[] = {"--starter", "--output", "--password-file", "--app-archive",
                                "--runtime-archive"};

Result<std::map<std::string, std::string>> parseArguments(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        std::string name = argv[i];
        if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions) ||
            i + 1 >= argc) {
            return Error("unknown option or missing value: " + name);
        }
        values[name] = argv[i + 1];
    }
    for (const char* name : kOptions) {
        if (values.count(name) == 0) {
            return Error(std::string("missing ") + name);
        }
    }
    return values;
}

Result<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Error("cannot read " + path);
    }
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// A password file may end with one line break; nothing else is trimmed.
Result<std::string> readPassword(const std::string& path) {
    Result<std::string> text = readWhole(path);
    if (!text) {
        return text.error();
    }
    std::string password = *text;
    if (!password.empty() && password.back() == '\n') {
        password.pop_back();
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
    }
    if (!isValidPassword(password)) {
        return Error("the password in " + path +
                     " must be 50 characters of ASCII letters, digits, '+', '=' and '_'");
    }
    return password;
}

// A runtime archive without bin/java.exe at its top makes a starter that
// refuses to start (its check of the extracted executable finds none); that
// is allowed, as such a starter is wanted to test exactly that, but said.
Result<platform::Sha256> javaDigest(const std::string& runtimeArchive) {
    Result<platform::Sha256> digest = sha256OfEntry(runtimeArchive, kJavaEntry);
    if (!digest && digest.error().isNotExist()) {
        std::cerr << "velmora-package: warning: " << digest.error().text()
                  << "; the starter will refuse to start with this runtime\n";
        return platform::Sha256{};
    }
    return digest;
}

Result<Packaging> packagingFor(std::map<std::string, std::string>& args) {
    Packaging packaging;
    Result<std::string> password = readPassword(args["--password-file"]);
    Result<platform::Sha256> application = platform::sha256File(args["--app-archive"]);
    Result<platform::Sha256> runtime = platform::sha256File(args["--runtime-archive"]);
    Result<platform::Sha256> java = javaDigest(args["--runtime-archive"]);
    for (const Error* error :
         {password ? nullptr : &password.error(), application ? nullptr : &application.error(),
          runtime ? nullptr : &runtime.error(), java ? nullptr : &java.error()}) {
        if (error != nullptr) {
            return *error;
        }
    }
    packaging.password = *password;
    packaging.applicationArchive = *application;
    packaging.runtimeArchive = *runtime;
    packaging.javaExecutable = *java;
    return packaging;
}

PackagingSalt freshSalt() {
    std::random_device random;
    PackagingSalt salt{};
    for (unsigned char& byte : salt) {
        byte = static_cast<unsigned char>(random());
    }
    return salt;
}

Result<std::size_t> findBlock(const std::string& starter) {
    PackagingMarker marker = packagingMarker();
    std::string_view needle(reinterpret_cast<const char*>(marker.data()), marker.size());
    std::size_t at = starter.find(needle);
    if (at == std::string::npos || starter.size() - at < kPackagingBlockSize) {
        return Error("no packaging block in the starter");
    }
    if (starter.find(needle, at + 1) != std::string::npos) {
        return Error("more than one packaging block in the starter");
    }
    return at;
}

// Written beside the output and renamed over it, so a failure never leaves a
// partial starter behind.
Status writeStarter(const std::string& in, const std::string& out, const std::string& bytes) {
    fs::path temporary = fs::path(out).concat(".partial");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return Error("cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    fs::permissions(temporary, fs::status(in, ec).permissions(), ec);
    fs::rename(temporary, out, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return Error("cannot write " + out);
    }
    return {};
}

Status package(int argc, char** argv) {
    Result<std::map<std::string, std::string>> args = parseArguments(argc, argv);
    if (!args) {
        return args.error();
    }
    Result<Packaging> packaging = packagingFor(*args);
    if (!packaging) {
        return packaging.error();
    }
    Result<std::string> starter = readWhole((*args)["--starter"]);
    if (!starter) {
        return starter.error();
    }
    Result<std::size_t> at = findBlock(*starter);
    if (!at) {
        return at.error();
    }
    PackagingBlock block = encodePackagingBlock(*packaging, freshSalt());
    std::copy(block.begin(), block.end(), starter->begin() + static_cast<long>(*at));
    return writeStarter((*args)["--starter"], (*args)["--output"], *starter);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
    if (velmora::Status failed = velmora::package(argc, argv); !failed.ok()) {
        std::cerr << "velmora-package: " << failed.error().text() << "\n"
                  << "usage: velmora-package --starter IN --output OUT --password-file FILE "
                     "--app-archive JAR --runtime-archive ZIP\n";
        return 1;
    }
    return 0;
}
