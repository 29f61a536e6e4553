/*
 * Lists the entry names of a zip archive through libzip, or returns an error with the path and
 * libzip's reason.
 */
#include "common/archive_names.h"

#include <zip.h>

Result<std::vector<std::string>> zipEntryNames(const std::string& archive) {
    int err = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (zip == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        Error failure("open " + archive + ": " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return failure;
    }
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The raw flag gives the stored bytes unconverted; a null name becomes an empty string, so
        // positions still match entry indexes.
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.emplace_back(name != nullptr ? name : "");
    }
    zip_discard(zip);
    return names;
}
