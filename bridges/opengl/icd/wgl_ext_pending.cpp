// PLACEHOLDERS. The WGL extension functions whose modules have not landed
// yet; a module that implements one of them deletes its placeholder here.
// Each placeholder fails: the thread's last error becomes
// ERROR_INVALID_FUNCTION and the result is FALSE, 0 or null, so that a caller
// sees a refusal and nothing is half done. Every function of
// wgl_ext_entries.h has its module now, so none is left.
#include "icd/wgl_ext_entries.h"
