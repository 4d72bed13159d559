// expect: host_getenv__settings_come_through_the_runtimes_options
// No header: the host's call declared by hand.
extern "C" char* getenv(const char* name);

const char* home() { return getenv("HOME"); }
