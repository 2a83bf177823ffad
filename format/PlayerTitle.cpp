#include "format/PlayerTitle.h"

#include "base/Gbk.h"

namespace korv {

const Text& DefaultPlayerTitle() {
  static const Text title = Utf8ToGbk("正在播放");
  return title;
}

}  // namespace korv
