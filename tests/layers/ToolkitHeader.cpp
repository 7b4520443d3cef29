// Compiled against one folder's include path to show that a toolkit header is out of its reach.
#include OSTREL_PROBE_HEADER
