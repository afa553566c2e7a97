// The compute-sharing lookups: a GL context pointer handed in from outside is
// used only while it belongs to a registered context.
#include "icd/wgl_ext_misc.h"
#include "wgl_context_test_support.h"

#include <cstring>

namespace zticd_test {
namespace {

using namespace zticd;

int gLookups = 0;
// The back end's answer (here 5, a level out of range) is handed back as it is.
int32_t countLookup(GlContext*, void*) { return ++gLookups, 5; }

class WglClSharingTest : public WglContextTest {};

TEST_F(WglClSharingTest, LookupsRunOnlyForRegisteredContexts) {
  HWND window = makeWindow();
  uint32_t handle = makeContext(window);
  ASSERT_NE(handle, 0u);
  IcdContext* context = icdFindContext(handle);
  ASSERT_NE(context, nullptr);
  GlContext* gc = context->glContext;
  gc->procs.lookupSharedBuffer = countLookup;
  gc->procs.lookupSharedTexture = countLookup;
  gc->procs.lookupSharedRenderbuffer = countLookup;

  using Lookup = int32_t (*)(GlContext*, ClSharedObjectRequest*);
  const Lookup lookups[] = {icdClLookupSharedBuffer, icdClLookupSharedTexture, icdClLookupSharedRenderbuffer};
  ClSharedObjectRequest request = {};
  gLookups = 0;
  for (Lookup lookup : lookups) EXPECT_EQ(lookup(gc, &request), 5);
  EXPECT_EQ(gLookups, 3);

  // A pointer that is no registered GL context is refused without being read:
  // a block of garbage whose procedure words would crash if used.
  alignas(GlContext) static unsigned char garbage[sizeof(GlContext)];
  std::memset(garbage, 0xA5, sizeof(garbage));
  GlContext* forged = reinterpret_cast<GlContext*>(garbage);
  for (Lookup lookup : lookups) {
    EXPECT_EQ(lookup(forged, &request), 7);
    EXPECT_EQ(lookup(nullptr, &request), 7);
    EXPECT_EQ(lookup(gc, nullptr), 7);
  }

  // Once the context is deleted its old GL context pointer is refused too.
  ASSERT_TRUE(icdDeleteContext(handle));
  for (Lookup lookup : lookups) EXPECT_EQ(lookup(gc, &request), 7);
  EXPECT_EQ(gLookups, 3);
  DestroyWindow(window);
}

}  // namespace
}  // namespace zticd_test
