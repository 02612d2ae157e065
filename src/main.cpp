#include <src/lib/run.h>

int main() {
    jyv::run();
}
