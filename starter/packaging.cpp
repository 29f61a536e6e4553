/*
 * Reports failure on every call, so callers never receive a Packaging.
 */
#include "starter/packaging.h"

Result<Packaging> loadPackaging() { return Error("this starter is not packaged for an application archive"); }
