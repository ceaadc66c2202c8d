/*
 * Learns of libvips loaders through a GLib emission hook on the "close" signal of VipsObject.
 * recordLoader() runs on whichever thread emits, keeps only loader objects and appends their class
 * names under the mutex that loaders() also takes to copy the list.
 */
#include "tests/support/VipsLoaderLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <vips/vips.h>

#include "platform/imaging/ImageDecoder.h"

namespace lanternfold::test {

struct VipsLoaderLog::State {
    QMutex mutex;
    QStringList loaders;
    guint signalID = 0;
    gulong hookID = 0;
};

namespace {

gboolean recordLoader(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    // The first value of an emission is the object that emitted it.
    GObject* object = count > 0 ? static_cast<GObject*>(g_value_peek_pointer(&values[0])) : nullptr;
    if (object && VIPS_IS_FOREIGN_LOAD(object)) {
        auto* state = static_cast<VipsLoaderLog::State*>(data);
        QMutexLocker lock(&state->mutex);
        state->loaders.append(QString::fromLatin1(G_OBJECT_TYPE_NAME(object)));
    }
    return TRUE;  // stay installed
}

}  // namespace

VipsLoaderLog::VipsLoaderLog() : state_(std::make_unique<State>()) {
    imaging::initialiseImageLibraries();
    // Every object emits "close" as it is disposed, built or not.
    state_->signalID = g_signal_lookup("close", VIPS_TYPE_OBJECT);
    state_->hookID = g_signal_add_emission_hook(state_->signalID, 0, recordLoader, state_.get(), nullptr);
}

// The hook has to go first: state_, which it points to, is freed after this body.
VipsLoaderLog::~VipsLoaderLog() { g_signal_remove_emission_hook(state_->signalID, state_->hookID); }

QStringList VipsLoaderLog::loaders() const {
    QMutexLocker lock(&state_->mutex);
    return state_->loaders;
}

}  // namespace lanternfold::test
