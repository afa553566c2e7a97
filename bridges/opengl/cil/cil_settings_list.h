// The chip-interface settings: every value the device reads under the adapter
// key, in reading order, with its plain default. One list feeds the settings
// block's fields, the reader's name and default table, and the settings table
// of the README (tools/settings_doc), so the three cannot drift apart.
//
//   DW(name, default, note)              a 32-bit field named after the value
//   QW(name, field, half, default, note) one half (0 low, 1 high) of a 64-bit field
//   SZ(name, size, note)                 a string field of `size` bytes
//
// The note says how the device changes the value after (or before) the read;
// empty when the value is used as read. A default that depends on the
// application profile or the chip is given as its usual value and the note
// tells when it differs.
#pragma once

// clang-format off
#define ZT_CIL_SETTINGS(DW, QW, SZ) \
  DW(ZTGDW_FBRender, 0u, "") \
  DW(ZTGDW_AgpDisable, 0u, "") \
  DW(ZTGDW_AgpTexturing, 0u, "") \
  DW(ZTGDW_DisableVBRenaming, 1u, "") \
  DW(ZTGDW_MaxRenameBufNum, 10u, "0 reads as 10") \
  DW(ZTGDW_UseCPUBlt, 0u, "") \
  DW(ZTGDW_EnableBltFromSysSrc, 1u, "") \
  DW(ZTGDW_UseCPUClearViews, 0u, "") \
  DW(ZTGDW_QueuedFrames, 3u, "0 reads as 3") \
  DW(ZTGDW_ResourceSwapEnable, 0u, "") \
  DW(ZTGDW_ForceTextureMultisample, 1u, "") \
  DW(ZTGDW_DirectSysmemAccess, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_ConstSystemCache, 1u, "") \
  DW(ZTGDW_SW_Resource_Upload, 1u, "") \
  DW(ZTGDW_2D_Resource_Upload, 1u, "") \
  DW(ZTGDW_MapOnLock, 1u, "") \
  DW(ZTGDW_DisableMMIOFlip, 0u, "") \
  DW(ZTGDW_AF_Ratio_Count, 0u, "") \
  DW(ZTGDW_bCreateShaderOnUserMem, 0u, "") \
  DW(ZTGDW_AllocVideoMemoryRightNow, 0u, "") \
  DW(ZTGDW_DumpTimeStamp, 0u, "") \
  DW(ZTGDW_BridgeTimeStamp, 0u, "") \
  DW(ZTGDW_DumpTimeStampForPresentClear, 0u, "") \
  DW(ZTGDW_DumpFrameBase, 0u, "") \
  DW(ZTGDW_MultiCoreEnable, 1u, "forced 0 for some application profiles; the OpenGL options may override; when present, 0 turns a process's multithreaded command queues off and other values allow them on any machine") \
  DW(ZTGDW_StereoDisplayEnable, 0u, "only 12 turns stereo on (ends 1); off for some profiles and from OS version 0x601") \
  DW(ZTGDW_StereoBidirectional, 0u, "") \
  DW(ZTGDW_StereoHistogramEnable, 0u, "") \
  DW(ZTGDW_StereoZBufferCount, 0u, "") \
  DW(ZTGDW_HWHangDumpEnable, 0u, "") \
  DW(ZTGDW_HWReset, 1u, "") \
  DW(ZTGDW_DMASize, 0x800000u, "") \
  DW(ZTGDW_DMAType, 4u, "") \
  DW(ZTGDW_DMAOff, 0u, "") \
  DW(ZTGDW_GPULOAD_Enable, 0u, "") \
  DW(ZTGDW_GPULOAD_ShowMode, 0u, "read only while ZTGDW_GPULOAD_Enable is nonzero") \
  DW(ZTGDW_GPULOAD_GraphType, 0x101u, "") \
  DW(ZTGDW_GPULOAD_Period, 0u, "") \
  DW(ZTGDW_GPULOAD_IdleColor, 0xFFFF0000u, "") \
  DW(ZTGDW_GPULOAD_MediumColor, 0xFFFFFF00u, "") \
  DW(ZTGDW_GPULOAD_HighColor, 0xFF00FF00u, "") \
  DW(ZTGDW_GPULOAD_GraphSize, 1u, "") \
  DW(ZTGDW_GPULOAD_Position, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect0_LEFT, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect0_TOP, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect0_RIGHT, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect0_BOTTOM, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect1_LEFT, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect1_TOP, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect1_RIGHT, 0u, "") \
  DW(ZTGDW_GPULOAD_Rect1_BOTTOM, 0u, "") \
  DW(ZTGDW_D3D_Enable, 1u, "") \
  DW(ZTGDW_D3D_HWTnLEnable, 1u, "") \
  DW(ZTGDW_D3D_SWTextureUpload, 0u, "") \
  DW(ZTGDW_D3D_ForceSWTL, 0u, "") \
  DW(ZTGDW_D3D_AGPVertexBuffer, 0u, "") \
  DW(ZTGDW_D3D_ForceDInAGP, 0u, "") \
  DW(ZTGDW_D3D_ForceZInAGP, 0u, "") \
  DW(ZTGDW_D3D_ForceRTTextureInAGP, 0u, "") \
  DW(ZTGDW_D3D_MultiSampleCount, 0x80000000u, "0 when the profile turns multisampling off; the OpenGL options may override") \
  DW(ZTGDW_D3D_AnisotropicFilter, 0x80000000u, "0x80000000 when the profile asks; the OpenGL options may override") \
  DW(ZTGDW_D3D_BoxFilterCheck, 0u, "1 for some application profiles") \
  DW(ZTGDW_D3D_TextureCompress, 0u, "1 for some application profiles") \
  DW(ZTGDW_D3D_PS1XTexDimension, 0u, "") \
  DW(ZTGDW_D3D_TexldLToTexld, 0u, "") \
  DW(ZTGDW_D3D_SplitCMDBufferInUMD, 0u, "") \
  DW(ZTGDW_D3D_UMDManagedDMABuffer, 0u, "") \
  DW(ZTGDW_D3D_MultiThreadCreateShader, 1u, "0 with stereo on and for some application profiles") \
  DW(ZTGDW_D3D_StaticBranch, 1u, "0 for some application profiles") \
  DW(ZTGDW_D3D_TexKillOnAlphaBlend, 0u, "1 for some application profiles") \
  DW(ZTGDW_D3D_MipmapLOD, 0x40000000u, "") \
  DW(ZTGDW_D3D_ForceZDepth, 0x80000000u, "") \
  DW(ZTGDW_D3D_HWIndexBuffer, 1u, "") \
  DW(ZTGDW_D3D_DisableVBSysCache, 1u, "0 when ZTGDW_D3D_ForceSWTL or ZTGDW_D3D_SwCulling is nonzero") \
  DW(ZTGDW_D3D_ForceVBSysCacheToUserMem, 0u, "") \
  DW(ZTGDW_D3D_SwCulling, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_D3D_EnableTMPBuffer, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_D3D_SwCullingFactor, 0u, "") \
  DW(ZTGDW_D3D_FastAlphaBlend, 1u, "") \
  DW(ZTGDW_D3D_FastAlphaTest, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_D3D_TimeStampEnable, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_D3D_UseReservedVidMM, 1u, "always ends 0 (the video-memory manager reads it itself)") \
  DW(ZTGDW_D3D_FastGlowEnable, 0u, "1 for some application profiles") \
  QW(ZTDW_Compiler_Opt_L, ZTDW_Compiler_Opt, 0, 0xFFFFFFFFu, "low half of the compiler option mask") \
  QW(ZTDW_Compiler_Opt_H, ZTDW_Compiler_Opt, 1, 0xFFFFFFFFu, "high half of the compiler option mask") \
  DW(ZTGDW_Turnoff_OPT_From_Shader_NO, 0u, "") \
  QW(ZTGDW_GamePatchFlags_0L, ZTGDW_GamePatchFlags_0, 0, 0u, "") \
  QW(ZTGDW_GamePatchFlags_0H, ZTGDW_GamePatchFlags_0, 1, 0u, "") \
  QW(ZTGDW_GamePatchFlags_1L, ZTGDW_GamePatchFlags_1, 0, 0u, "") \
  QW(ZTGDW_GamePatchFlags_1H, ZTGDW_GamePatchFlags_1, 1, 0u, "") \
  QW(ZTGDW_GamePatchFlags_2L, ZTGDW_GamePatchFlags_2, 0, 0u, "") \
  QW(ZTGDW_GamePatchFlags_2H, ZTGDW_GamePatchFlags_2, 1, 0u, "") \
  QW(ZTGDW_GamePatchDataL, ZTGDW_GamePatchData, 0, 0u, "") \
  QW(ZTGDW_GamePatchDataH, ZTGDW_GamePatchData, 1, 0u, "") \
  DW(ZTGDW_OGL_FastTriLinear, 0x40000000u, "") \
  DW(ZTGDW_OGL_AnisotropicFilter, 0x80000000u, "the OpenGL options may override") \
  DW(ZTGDW_OGL_PerPixelGamma, 0x80000000u, "") \
  DW(ZTGDW_OGL_MipmapLOD, 0x40000000u, "") \
  DW(ZTGDW_OGL_Enable2Pass, 0x40000000u, "") \
  DW(ZTGDW_OGL_ForceZDepth, 0x40000000u, "") \
  DW(ZTGDW_OGL_ENABLEHWNULL, 0u, "") \
  DW(ZTGDW_OGL_VSYNC, 0x80000000u, "0 forces vsync off, other values on, over the OpenGL options") \
  DW(ZTGDW_OGL_USENEWFRONTBUFFER, 1u, "") \
  DW(ZTGDW_OGL_COPYTOFRONTBUFFER, 1u, "") \
  DW(ZTGDW_OGL_OPTIMIZEDBITMAP, 0u, "") \
  DW(ZTGDW_OGL_ALPHATESTOPTIMIZATION, 0u, "1 for some application profiles") \
  DW(ZTGDW_OGL_ENABLEOVERLAY, 0u, "1 for some application profiles; non-zero turns multithreaded command queues off") \
  DW(ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 0u, "1 for some application profiles") \
  DW(ZTGDW_OGL_ENABLEDRAWABLESPAWN, 0u, "") \
  DW(ZTGDW_OCL_ENABLE_HW_NULL, 0u, "") \
  DW(ZTGDW_OCL_FORCE_KICKOFF_ONCE, 0u, "") \
  DW(ZTGDW_OCL_WORK_ITEM_NUMBER_PER_KICKOFF, 0u, "") \
  DW(ZTGDW_OCL_USE_LOCK_FOR_BLOCKING_ENQUEUE_CMDS, 0u, "") \
  DW(ZTGDW_OCL_HANDLE_THREAD_CMD_BUFFER_DEFAULT_PATH, 0u, "") \
  DW(ZTGDW_OCL_USE_THREAD_MASK_BINARY, 0u, "") \
  DW(ZTGDW_OCL_THREAD_CMD_BUF_NUM, 0u, "") \
  DW(ZTGDW_OCL_MEMORY_NO_OVERLAP, 0u, "") \
  DW(ZTGDW_MultiG_Enable, 1u, "") \
  DW(ZTGDW_SurroundingModes, 0u, "") \
  DW(ZTGDW_NumberOfSurroundingView, 1u, "") \
  DW(ZTGDW_MultiG_SmartCPUSync, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_ForceDefaultMode, 0u, "") \
  DW(ZTGDW_MultiG_DefaultMode, 0u, "") \
  DW(ZTGDW_MultiG_SFRSplitTex, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_SFRBltMergeTex, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_SFRNotSplitMiplevel, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_SFRAlternateCube, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_AFRRenderTexBoth, 0u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_AFRBltMergeTex, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_AFRRenderMipBoth, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_AFRTripleBuffer, 1u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MULTIG_SkipFMerge, 0u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_TwoPassUpload, 0u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MultiG_ForceSetRegistry, 0u, "read only while ZTGDW_MultiG_Enable is nonzero") \
  DW(ZTGDW_MULTIG_EnableHwEventSync, 0u, "resolve switch: from the profile unless forced; read only with ZTGDW_MultiG_ForceSetRegistry") \
  DW(ZTGDW_MULTIG_EnParRtClearResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnParZSClearResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnParRtDrawResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnParZSDrawResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnRtTexResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnZsTexResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnLockResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnColorFillResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnDepthFillResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnPreRemoteBlt, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnBltSrcResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnBltDstMirrorResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnBltDstInstanceResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnVbResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_EnSoResolve, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_BroadcastSODraw, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_PreResolveVB, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_DeferSignal, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_FakeEventQuery, 0u, "resolve switch (as above)") \
  DW(ZTGDW_MULTIG_ForceNoFlipContext, 0u, "read only with ZTGDW_MultiG_ForceSetRegistry") \
  DW(ZTGDW_GDI_PuntGDIControl, 0u, "") \
  DW(ZTGDW_ForceVSyncOn, 0x80000000u, "the OpenGL options may override") \
  DW(ZTGDW_VIDEO_SUBPICTYPE, 1u, "") \
  DW(ZTGDW_VIDEO_DXVADump, 0u, "") \
  DW(ZTGDW_VIDEO_DXVADumpOnPlay, 0u, "") \
  DW(ZTGDW_VIDEO_DecodeRTLockOptimized, 1u, "default 0 in one segment mode of the adapter") \
  DW(ZTGDW_VIDEO_MPEG2VLDEnable, 1u, "") \
  DW(ZTGDW_VIDEO_MPEG2IDCTEnable, 1u, "") \
  DW(ZTGDW_VIDEO_MPEG2MOCOMPEnable, 1u, "") \
  DW(ZTGDW_VIDEO_H264VLDEnable, 1u, "") \
  DW(ZTGDW_VIDEO_H264IDCTEnable, 0u, "") \
  DW(ZTGDW_VIDEO_H264VLDConfigLong, 0u, "") \
  DW(ZTGDW_VIDEO_H264VLDDBKENABLE, 1u, "") \
  DW(ZTGDW_VIDEO_VC1VLDEnable, 1u, "") \
  DW(ZTGDW_VIDEO_VC1IDCTEnable, 1u, "") \
  DW(ZTGDW_VIDEO_VC1MOCOMPEnable, 1u, "") \
  DW(ZTGDW_VIDEO_SkipDrawOnVPRT, 0u, "") \
  DW(ZTGDW_VIDEO_UseXRGBWrapVPRT, 0u, "") \
  DW(ZTGDW_VIDEO_3DMovieConfig, 0u, "") \
  DW(ZTGDW_VIDEO_WrapVPRTNum, 12u, "12 reads as 8") \
  DW(ZTGDW_VIDEO_EnableDrop, 1u, "") \
  DW(ZTGDW_VIDEO_DropBpsLimit, 30u, "") \
  DW(ZTGDW_VIDEO_DropInterval, 5u, "") \
  DW(ZTGDW_VIDEO_DropResetCnt, 30u, "") \
  DW(ZTGDW_VIDEO_MMIOFlipDelayNum, 4u, "") \
  DW(ZTGDW_VIDEO_SetScissorOnVPRT, 1u, "") \
  DW(ZTGDW_VIDEO_HDTexUploadWithCPU, 0u, "") \
  DW(ZTGDW_VIDEO_MMIOFlipForVideoProcHD, 1u, "") \
  DW(ZTGDW_VIDEO_VPBltSkipSecondFieldIn60Fps, 1u, "") \
  DW(ZTGDW_VIDEO_DisableDeinterlacing, 0u, "") \
  DW(ZTGDW_VIDEO_Quolla30FPSTexPatch, 1u, "") \
  DW(ZTGDW_VIDEO_QuollaSkipEmptyTextureDraw, 1u, "") \
  DW(ZTGDW_VIDEO_QuollaFileEVRWithOverlay, 1u, "default 0 for some application profiles") \
  DW(ZTGDW_VIDEO_QuollaDisableDWM, 1u, "") \
  DW(ZTGDW_TintraMode, 0u, "") \
  DW(ZTGDW_TintraLevel, 0u, "") \
  DW(ZTGDW_VIDEO_EnableBDforXp, 0u, "") \
  DW(ZTGDW_VIDEO_EnableMMIOforFile, 1u, "") \
  DW(ZTGDW_VIDEO_SkipOddForOverlay, 1u, "") \
  DW(ZTGDW_TintraColor, 0x80808080u, "") \
  DW(ZTGDW_TonalAdjustment, 0x1EE11Eu, "") \
  DW(ZTGDW_MedianFilter, 0u, "") \
  DW(ZTGDW_NonlinearScaling, 0u, "") \
  DW(ZTGDW_NonlinearScaleControl, 1200u, "") \
  DW(ZTGDW_PERF_ClipAll, 0u, "") \
  DW(ZTGDW_PERF_ZfareqZnear, 0u, "") \
  DW(ZTGDW_PERF_OneInstVS, 0u, "") \
  DW(ZTGDW_PERF_TexSize1x1, 0u, "") \
  DW(ZTGDW_PERF_TexSizeHalf, 0u, "") \
  DW(ZTGDW_PERF_TexForceMipEn, 0u, "") \
  DW(ZTGDW_PERF_TexSizeClamp, 0u, "") \
  DW(ZTGDW_PERF_Tex32to16, 0u, "") \
  DW(ZTGDW_PERF_NoStencil, 0u, "") \
  DW(ZTGDW_PERF_NoDUpdate, 0u, "") \
  DW(ZTGDW_PERF_NoAlphaTest, 0u, "") \
  DW(ZTGDW_PERF_NoAlphaBlend, 0u, "") \
  DW(ZTGDW_PERF_OneInstPS, 0u, "") \
  DW(ZTGDW_PERF_NoDependentRead, 0u, "") \
  DW(ZTGDW_ZL1Enable, 1u, "0 for some application profiles") \
  DW(ZTGDW_ZL2Enable, 1u, "") \
  DW(ZTGDW_ForceZL2, 0u, "") \
  DW(ZTGDW_ZAutoClear, 1u, "0x40000000 and 0x80000000 read as 1; 0 when the kernel driver reports bit 2 of its flag word") \
  DW(ZTGDW_DAutoClear, 0u, "0x40000000 and 0x80000000 keep the default") \
  DW(ZTGDW_SAutoClear, 1u, "0x40000000 and 0x80000000 keep the default; 0 when the kernel driver reports bit 2 of its flag word") \
  DW(ZTGDW_TexAutoClear, 0u, "default 1 on chip class 14") \
  DW(ZTGDW_EnableMeridal4TexAutoPath, 0u, "read (default 1) on chip class 16 only") \
  DW(ZTGDW_UseAutoClearForRtPartialClear, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_ZCompression, 1u, "0 when the profile, the adapter or the chip rules it out") \
  DW(ZTGDW_MsaaSsfOptimization, 1u, "0 for some application profiles") \
  DW(ZTGDW_XRGBPacking, 0u, "") \
  DW(ZTGDW_EnableSuperThreading, 0u, "only 1 keeps the chip's super-threading capability") \
  DW(ZTGDW_EnableTAA, 0u, "") \
  DW(ZTGDW_DisableHWContextSwitch, 0u, "") \
  DW(ZTGDW_ZL2ZL3BothEnable, 0x40000000u, "") \
  DW(ZTGDW_ZL2EndPipe, 0u, "") \
  DW(ZTGDW_ZL1EndPipe, 0u, "") \
  DW(ZTGDW_EuConfigMask, 3u, "") \
  DW(ZTGDW_DynamicEupPowerManagement, 0u, "") \
  DW(ZTGDW_PrefetchTexelNum, 16u, "default 1 when the profile asks; sets the chip's texel prefetch count") \
  DW(ZTGDW_IlaDebugMode, 0u, "") \
  DW(ZTGDW_DisableMeridal4SmallTrianglePerfFix, 0u, "default 1 for one application profile on some chips") \
  DW(ZTGDW_FlushPipePerDraw, 1u, "forced 1 for some application profiles") \
  DW(ZTGDW_KickOffPerDraw, 0u, "1 for some application profiles") \
  DW(ZTGDW_WaitChipIdlePerDraw, 0u, "") \
  DW(ZTGDW_CommandBufferSizeDivFactor, 0u, "0 reads as 4 for one application profile on slow clocks") \
  DW(ZTGDW_DumpChipImagePerDraw, 0u, "") \
  SZ(ZTGSZ_ChipImage_Command_Dump_Path, 260u, "string, default \"c:\\\"; at most 259 characters") \
  DW(ZTGDW_Dump_Command_Data, 0u, "") \
  DW(ZTGDW_Dump_Render_Command, 0u, "") \
  DW(ZTGDW_Dump_Shader_Code, 0u, "") \
  DW(ZTGDW_Dump_Resource, 0u, "") \
  DW(ZTGDW_DefaultPoolSettings, 0u, "values above 2 read as 0") \
  DW(ZTGDW_Allocation_Manager, 1u, "0 with more than one GPU, a pool setting, the alternative library or some profiles") \
  DW(ZTGDW_Fast_State_Update, 1u, "0 for some application profiles") \
  DW(ZTGDW_D3D_DX10FastStateUpdate, 1u, "") \
  DW(ZTGDW_SendPerDrawCounter, 0u, "") \
  DW(ZTGDW_ForceTwoThreads, 0u, "") \
  DW(ZTGDW_ForceQXM7V, 0u, "default 1 for some application profiles") \
  DW(ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V, 80u, "") \
  DW(ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V, 19u, "default 17 for one application profile") \
  DW(ZTGDW_SRGB_2_PS, 0u, "") \
  DW(ZTGDW_TrySingleThreadRender, 0u, "default 1 for one application profile") \
  DW(ZTGDW_AvoidMemoryOverlap, 0u, "") \
  DW(ZTGDW_D3D_CreateInternalBackBuffer, 0u, "") \
  DW(ZTGDW_SpecialBltTestEnable, 0u, "")
// clang-format on
