#include "web/HttpLayer.h"

#include <algorithm>
#include <string>

namespace trevolin {

bool HttpLayer::ReadBody(Bytes& body) {
    // Each piece is read into zeroed room at the end of the body itself.
    std::string& raw = body.str();
    for (;;) {
        std::uint32_t available = 0;
        if (!QueryDataAvailable(available) || available < 1) return true;
        const std::size_t before = raw.size();
        raw.resize(before + available);
        std::uint32_t read = 0;
        const bool ok = ReadData(raw.data() + before, available, read);
        raw.resize(before + (ok ? std::min(read, available) : 0));
        if (!ok) return false;
    }
}

}  // namespace trevolin
