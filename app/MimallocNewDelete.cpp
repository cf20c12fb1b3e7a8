// Routes the global operator new and delete to mimalloc; malloc and free are interposed by linking
// the mimalloc shared library ahead of the C library.
#include <mimalloc-new-delete.h>
