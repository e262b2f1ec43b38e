#include "search/ResultPageFormat.h"

#include "text/CodePage.h"

namespace trevolin {

const Text& RowPattern() {
    static const Text pattern = "<tr height=\"25\"><td><a href=\"(.*?)\"";
    return pattern;
}

const Text& MemberPattern() {
    static const Text pattern = "分享会员：</span><a href=\"(.*?)\" target=\"_blank\">(.*?)</a>"_cp;
    return pattern;
}

const Text& TitlePattern() {
    static const Text pattern = "target=\"_blank\">(.*?)</a>&nbsp;&nbsp;";
    return pattern;
}

const Text& CountLeftMarker() {
    static const Text marker = "<tr><td><div class=\"fgx\"></div>共搜索到：<em>"_cp;
    return marker;
}

const Text& CountRightMarker() {
    static const Text marker = "</em>";
    return marker;
}

}  // namespace trevolin
