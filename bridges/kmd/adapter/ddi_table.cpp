// The driver-initialisation table: version 0x2005 and the 62 DDI functions
// in the slots of the graphics kernel's layout; slots 61-67 and 69 stay null.
#include "ddi_table.h"

#include <cstring>

#include "adapter_lifecycle.h"

void ZtgmFillDdiTable(DRIVER_INITIALIZATION_DATA* table) {
  std::memset(table, 0, sizeof(*table));
  table->Version = DXGKDDI_INTERFACE_VERSION_WIN7;
  table->DxgkDdiAddDevice = ZtGAddDevice_mrd;                                            // 1
  table->DxgkDdiStartDevice = ZtGStartDevice_mrd;                                        // 2
  table->DxgkDdiStopDevice = ZtGStopDevice_mrd;                                          // 3
  table->DxgkDdiRemoveDevice = ZtgRemoveDevice_mrd;                                      // 4
  table->DxgkDdiDispatchIoRequest = ZtGDispatchIoRequest;                                // 5
  table->DxgkDdiInterruptRoutine = ZtgInterruptRoutine;                                  // 6
  table->DxgkDdiDpcRoutine = ZtgDpcRoutine;                                              // 7
  table->DxgkDdiQueryChildRelations = ZtgQueryChildRelations;                            // 8
  table->DxgkDdiQueryChildStatus = ZtgQueryChildStatus;                                  // 9
  table->DxgkDdiQueryDeviceDescriptor = ZtgQueryDeviceDescriptor;                        // 10
  table->DxgkDdiSetPowerState = ZtGSetPowerState_mrd;                                    // 11
  table->DxgkDdiNotifyAcpiEvent = ZtgNotifyAcpiEvent;                                    // 12
  table->DxgkDdiResetDevice = ZtGResetDevice_mrd;                                        // 13
  table->DxgkDdiUnload = ZtGUnload_mrd;                                                  // 14
  table->DxgkDdiQueryInterface = ZtGQueryInterface;                                      // 15
  table->DxgkDdiControlEtwLogging = ZtGControlEtwLogging_mrd;                            // 16
  table->DxgkDdiQueryAdapterInfo = ZtgQueryAdapterInfo_mrd;                              // 17
  table->DxgkDdiCreateDevice = ZtGCreateDevice_mrd;                                      // 18
  table->DxgkDdiCreateAllocation = ZtGCreateAllocation_mrd;                              // 19
  table->DxgkDdiDestroyAllocation = ZtGDestroyAllocation_mrd;                            // 20
  table->DxgkDdiDescribeAllocation = ZtGDescribeAllocation_mrd;                          // 21
  table->DxgkDdiGetStandardAllocationDriverData = ZtGGetStandardAllocationDriverData_mrd;  // 22
  table->DxgkDdiAcquireSwizzlingRange = ZtGAcquireSwizzlingRange_mrd;                    // 23
  table->DxgkDdiReleaseSwizzlingRange = ZtGReleaseSwizzlingRange_mrd;                    // 24
  table->DxgkDdiPatch = ZtGPatch_mrd;                                                    // 25
  table->DxgkDdiSubmitCommand = ZtgSubmitCommand;                                        // 26
  table->DxgkDdiPreemptCommand = ZtGPreemptCommand_mrd;                                  // 27
  table->DxgkDdiBuildPagingBuffer = ZtgBuildPagingBuffer;                                // 28
  table->DxgkDdiSetPalette = ZtGSetPalette_mrd;                                          // 29
  table->DxgkDdiSetPointerPosition = ZtGSetPointerPosition_mrd;                          // 30
  table->DxgkDdiSetPointerShape = ZtGSetPointerShape_mrd;                                // 31
  table->DxgkDdiResetFromTimeout = ZtGResetFromTimeout_mrd;                              // 32
  table->DxgkDdiRestartFromTimeout = ZtGRestartFromTimeout_mrd;                          // 33
  table->DxgkDdiEscape = ZtgEscape;                                                      // 34
  table->DxgkDdiCollectDbgInfo = ZtGCollectDbgInfo_mrd;                                  // 35
  table->DxgkDdiQueryCurrentFence = ZtgQueryCurrentFence_mrd;                            // 36
  table->DxgkDdiIsSupportedVidPn = IsSupportedVidPn;                                     // 37
  table->DxgkDdiRecommendFunctionalVidPn = ZtgRecommendFunctionalVidPn;                  // 38
  table->DxgkDdiEnumVidPnCofuncModality = ZtgEnumVidPnCofuncModality;                    // 39
  table->DxgkDdiSetVidPnSourceAddress = ZtGSetVidPnSourceAddress_mrd;                    // 40
  table->DxgkDdiSetVidPnSourceVisibility = ZtgSetVidPnSourceVisibility;                  // 41
  table->DxgkDdiCommitVidPn = CommitVidPn;                                               // 42
  table->DxgkDdiUpdateActiveVidPnPresentPath = ZtgUpdateActiveVidPnPresentPath;          // 43
  table->DxgkDdiRecommendMonitorModes = ZtgRecommendMonitorModes;                        // 44
  table->DxgkDdiRecommendVidPnTopology = ZtgRecommendVidPnTopology;                      // 45
  table->DxgkDdiGetScanLine = ZtgGetScanLine;                                            // 46
  table->DxgkDdiStopCapture = ZtGStopCapture_mrd;                                        // 47
  table->DxgkDdiControlInterrupt = ZtgControlInterrupt;                                  // 48
  table->DxgkDdiCreateOverlay = ZtgCreateOverlay;                                        // 49
  table->DxgkDdiDestroyDevice = ZtGDestroyDevice_mrd;                                    // 50
  table->DxgkDdiOpenAllocation = ZtGOpenAllocation_mrd;                                  // 51
  table->DxgkDdiCloseAllocation = ZtGCloseAllocation_mrd;                                // 52
  table->DxgkDdiRender = ZtgRender;                                                      // 53
  table->DxgkDdiPresent = ZtGPresent_mrd;                                                // 54
  table->DxgkDdiUpdateOverlay = ZtgUpdateOverlay;                                        // 55
  table->DxgkDdiFlipOverlay = ZtgFlipOverlay;                                            // 56
  table->DxgkDdiDestroyOverlay = ZtgDestroyOverlay;                                      // 57
  table->DxgkDdiCreateContext = ZtgCreateContext;                                        // 58
  table->DxgkDdiDestroyContext = ZtgDestroyContext;                                      // 59
  table->DxgkDdiLinkDevice = ZtGLinkDevice_mrd;                                          // 60
  table->DxgkDdiRenderKm = ZtGRenderKM_mrd;                                              // 68
  table->DxgkDdiQueryVidPnHWCapability = ZtgQueryVidPnHWCapability;                      // 70
}


