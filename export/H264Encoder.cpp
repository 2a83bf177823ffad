#include "export/H264Encoder.h"

#include <wels/codec_api.h>

#include <cstring>

namespace korv {

struct H264Encoder::Impl {
  ISVCEncoder* encoder = nullptr;
  ~Impl() {
    if (!encoder) return;
    encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
  }
};

H264Encoder::H264Encoder() : impl_(std::make_unique<Impl>()) {}
H264Encoder::~H264Encoder() = default;

bool H264Encoder::Open(std::int32_t width, std::int32_t height, double frameRate, std::uint32_t keyIntervalFrames,
                       std::string& error) {
  if (WelsCreateSVCEncoder(&impl_->encoder) != 0 || !impl_->encoder) {
    impl_->encoder = nullptr;
    error = "the H.264 encoder could not be created";
    return false;
  }
  // Its messages would go to the error stream.
  int quiet = WELS_LOG_QUIET;
  impl_->encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamExt p;
  impl_->encoder->GetDefaultParams(&p);
  p.iUsageType = SCREEN_CONTENT_REAL_TIME;
  p.iPicWidth = width;
  p.iPicHeight = height;
  p.fMaxFrameRate = static_cast<float>(frameRate);
  // A fixed quantiser: text stays sharp whatever moves, and a frame without
  // change costs a few bytes.
  p.iRCMode = RC_OFF_MODE;
  p.iTargetBitrate = 0;
  p.iMinQp = 22;
  p.iMaxQp = 22;
  p.bEnableFrameSkip = false;
  p.uiIntraPeriod = keyIntervalFrames;
  p.iNumRefFrame = 1;
  p.iSpatialLayerNum = 1;
  p.iTemporalLayerNum = 1;
  p.iEntropyCodingModeFlag = 1;  // CABAC
  p.iMultipleThreadIdc = 1;
  p.bEnableDenoise = false;
  p.bEnableBackgroundDetection = true;
  p.bEnableAdaptiveQuant = false;
  p.bEnableSceneChangeDetect = true;
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = width;
  layer.iVideoHeight = height;
  layer.fFrameRate = p.fMaxFrameRate;
  layer.iSpatialBitrate = 0;
  layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
  layer.iDLayerQp = 22;
  layer.uiProfileIdc = PRO_HIGH;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  layer.bVideoSignalTypePresent = true;
  layer.uiVideoFormat = VF_UNDEF;
  layer.bFullRange = false;
  layer.bColorDescriptionPresent = true;
  layer.uiColorPrimaries = CP_BT709;
  layer.uiTransferCharacteristics = TRC_BT709;
  layer.uiColorMatrix = CM_BT709;
  if (impl_->encoder->InitializeExt(&p) != cmResultSuccess) {
    error = "the H.264 encoder refused " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  int format = videoFormatI420;
  impl_->encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  return true;
}

bool H264Encoder::Encode(const I420Picture& picture, std::int64_t timeMs, Bytes& sample, bool& key) {
  sample.clear();
  key = false;
  SSourcePicture src;
  std::memset(&src, 0, sizeof src);
  src.iColorFormat = videoFormatI420;
  src.iPicWidth = picture.width;
  src.iPicHeight = picture.height;
  src.iStride[0] = picture.width;
  src.iStride[1] = src.iStride[2] = picture.width / 2;
  // The encoder only reads them.
  src.pData[0] = const_cast<std::uint8_t*>(picture.y.data());
  src.pData[1] = const_cast<std::uint8_t*>(picture.u.data());
  src.pData[2] = const_cast<std::uint8_t*>(picture.v.data());
  src.uiTimeStamp = timeMs;
  SFrameBSInfo info;
  std::memset(&info, 0, sizeof info);
  if (impl_->encoder->EncodeFrame(&src, &info) != cmResultSuccess) return false;
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return true;
  key = info.eFrameType == videoFrameTypeIDR;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    const std::uint8_t* nal = layer.pBsBuf;
    for (int n = 0; n < layer.iNalCount; ++n) {
      const std::size_t length = static_cast<std::size_t>(layer.pNalLengthInByte[n]);
      // Each unit starts with its start code, 00 00 00 01 or 00 00 01.
      std::size_t skip = 0;
      while (skip < length && nal[skip] == 0) ++skip;
      if (skip < length && nal[skip] == 1) ++skip;
      const std::uint8_t* body = nal + skip;
      const std::size_t size = length - skip;
      nal += length;
      if (size == 0) continue;
      const int type = body[0] & 0x1F;
      if (type == 7 || type == 8) {
        Bytes& set = type == 7 ? sps_ : pps_;
        if (set.empty()) set.assign(body, body + size);
        continue;
      }
      for (int i = 3; i >= 0; --i) sample.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
      sample.insert(sample.end(), body, body + size);
    }
  }
  return true;
}

}  // namespace korv
