#pragma once

// A note preview on a temporary library of the local learner, shown at 600 x 400.
#include "notes/notes_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "support/png_bytes.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestrine::test {

class NotePreviewTest : public ::testing::Test {
protected:
    NotePreviewTest()
    {
        std::vector<ProviderOverride> overrides = fixture.service->overrides();
        overrides.insert(overrides.end(),
            { fixture.storage.override(), appDatabaseProvider.overrideWithValue(fixture.db),
                clockProvider.overrideWithValue(fixture.clock), fixedSession(SessionSnapshot::local()) });
        fixture.container = std::make_unique<ProviderContainer>(std::move(overrides));
        view = std::make_unique<NotePreviewView>(fixture.container.get(), nullptr);
        view->resize(600, 400);
        view->show();
    }

    // Waits until the whole note is built.
    void waitBuilt()
    {
        ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0 && !view->builder()->isBuilding(); }));
    }

    // Shows `text`, built whole, and waits until every picture it asked for has arrived.
    void show(const QString& noteId, const QString& text)
    {
        view->setNote(noteId, text);
        waitBuilt();
        view->grab();
        if (view->images()->isPending()) {
            QSignalSpy settled(view->images(), &NotePreviewImages::settled);
            ASSERT_TRUE(settled.wait(20000));
        }
        QCoreApplication::processEvents();
    }

    NoteImagePicture pictureOf(const QString& source) { return view->images()->picture(source, false); }

    NotesFixture fixture;
    std::unique_ptr<NotePreviewView> view;
};

} // namespace kestrine::test
