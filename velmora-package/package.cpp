// The tool's first form: a copy of a built starter, packaged for one
// application archive and one runtime archive.

#include "platform/platform.h"
#include "velmora-package/arguments.h"
#include "velmora-package/commands.h"
#include "velmora-package/packaging_inputs.h"
#include "velmora-package/replace_file.h"
#include "velmora-package/starter_image.h"
#include "velmora-package/update_key_option.h"

namespace velmora {

namespace {

constexpr unsigned kExecutablePerm = 0755;

// Works on the image in memory and writes the output as its last step, so a refusal on the way
// leaves the file at --output as it was.
Status packageStarter(const Arguments& args) {
    // The salt is fresh, so unlike the starter made within a version package, this one is not
    // meant to come out the same on each run.
    Result<PackagedStarter> packaged = packageStarterFile(
        args.value("--starter"), args.value("--password-file"),
        {args.value("--app-archive"), args.value("--runtime-archive")},
        {args.flag("--nested-runtime"), args.flag("--broken-runtime")}, SaltChoice::fresh);
    if (!packaged) {
        return packaged.error();
    }
    if (std::optional<std::string> keyFile = args.optional("--update-key")) {
        // The key goes into the image after packaging, and the result takes the place of the bytes
        // handed over.
        Result<std::string> trusting = withUpdateKey(std::move(packaged->bytes), *keyFile);
        if (!trusting) {
            return trusting.error();
        }
        packaged->bytes = std::move(*trusting);
    }
    return replaceFile(args.value("--output"), packaged->bytes, kExecutablePerm);
}

}  // namespace

// Arguments that do not parse give the usage status and text; a failure in the work itself gives
// the refused status without them.
int packageStarterCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kPackageOptions);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kPackageUsage);
    }
    if (Status failed = packageStarter(*parsed); !failed.ok()) {
        return reportFailure(kExitRefused, failed.error().text());
    }
    return kExitDone;
}

}  // namespace velmora
