#pragma once
// Stand-in for the AI's owner: until it lands AI is never enabled, so the AI band's item of
// the Toolbars menu stays disabled (ai.cpp; the owner replaces it and deletes both files).

/// Whether the AI features are enabled; false here.
bool OVAIEnabled();
