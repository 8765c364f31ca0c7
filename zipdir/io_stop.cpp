// Raising the I/O stop.
#include "zipdir/io_stop.h"

namespace zipdir {

void RaiseIoStop(int errorNumber, const char* routine) { throw IoStop{errorNumber, routine, false}; }

void RaiseProgramStop(int code, const char* routine) { throw IoStop{code, routine, true}; }

}  // namespace zipdir
