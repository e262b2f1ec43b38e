#include "app/BackgroundLoads.h"

namespace trevolin {

BackgroundLoads::BackgroundLoads(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(6);
}

BackgroundLoads::~BackgroundLoads() {
    CancelAll();
    pool_.waitForDone();
}

std::shared_ptr<CancelToken> BackgroundLoads::Begin(Kind kind) {
    Supersede(kind);
    Slot& slot = slots_[Index(kind)];
    slot.token = std::make_shared<CancelToken>();
    return slot.token;
}

void BackgroundLoads::Supersede(Kind kind) {
    Slot& slot = slots_[Index(kind)];
    if (slot.token) slot.token->Cancel();
    slot.token.reset();
    ++slot.generation;
}

void BackgroundLoads::CancelAll() {
    for (std::size_t i = 0; i < slots_.size(); ++i) Supersede(static_cast<Kind>(i));
}

bool BackgroundLoads::Finish(Kind kind, quint64 generation) {
    Slot& slot = slots_[Index(kind)];
    if (slot.generation != generation) return false;
    slot.token.reset();
    return true;
}

}  // namespace trevolin
