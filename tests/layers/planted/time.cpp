// expect: emulated time is pc::now()
#include <ctime>

long seconds() { return static_cast<long>(time(nullptr)); }
