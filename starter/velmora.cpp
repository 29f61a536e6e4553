#include "common/console.h"

int main() {
    bootstrapConsole();
    return 0;
}
