#pragma once

// Prepares the process for the embedded browser (Qt WebEngine, i.e. Chromium).
// Call once at the very start of main, before the QApplication is created:
// - Qt WebEngine shares its OpenGL context with the application's windows, and
//   that attribute only takes effect when set before the application object;
// - Chromium refuses to start its sandboxed helper processes for the root user,
//   so under root "--no-sandbox" is added to QTWEBENGINE_CHROMIUM_FLAGS;
// - without a display (QT_QPA_PLATFORM=offscreen, as in the tests) there is no
//   graphics backend, and "--disable-gpu" keeps Chromium from looking for one.
// Flags already given in QTWEBENGINE_CHROMIUM_FLAGS are kept.
void PrepareEmbeddedBrowser();
