/*
 * Decides, without touching any widget, what the alert details do for one message. Both public
 * functions deal with row 0 themselves and leave the rest to show, where the media type picks the
 * player and toolbar changes, and Path separates a row chosen by the operator from a message shown
 * for a case.
 */
#include "console/messageview.h"

#include "messages/codes.h"

namespace {

enum class Path
{
    AlertRow,
    Case,
};

bool opensMedia(qint16 media, Path path)
{
    switch (media) {
    case MEDIA_INTERNET:
    case MEDIA_IMAGE:
    case MEDIA_MAP:
    case MEDIA_MAP_ONLINE:
    case MEDIA_MAP_OFFLINE:
        return true;
    case MEDIA_MAP_OFFLINE_2:
    case MEDIA_MAP_OFFLINE_3:
    case MEDIA_MAP_OFFLINE_4:
    case MEDIA_MAP_OFFLINE_5:
        // The case path has never offered "Open Media" for these map kinds.
        return path == Path::AlertRow;
    default:
        return false;
    }
}

MessageViewDecision show(Path path, const msg_record& record)
{
    MessageViewDecision d;
    d.outcome = MessageViewDecision::Outcome::Show;
    d.content = cls_richtext::highlightShownPart(record.message_text);
    const qint16 media = record.media_type;
    // Of the media types, only audio brings the player up. Its link is empty when the text holds
    // none.
    if (media == MEDIA_AUDIO) {
        d.player = MessageViewDecision::Player::ShowStopped;
        d.playerLink = d.content.links.first();
        d.enableOpenMedia = true;
    } else if (opensMedia(media, path)) {
        d.stopPlayer = true;
        d.player = MessageViewDecision::Player::Hide;
        d.enableOpenMedia = true;
    } else if (media != MEDIA_PLAIN || path == Path::Case) {
        // A plain message on an alert row misses this branch and leaves the player as it is; for a
        // case it hides the player.
        d.player = MessageViewDecision::Player::Hide;
    }
    if (path == Path::Case) {
        d.closePlayerIfPlaying = true;
        d.loadLiveCall = media == MEDIA_LIVEAUDIO_FEED;
    } else {
        d.relayoutDetails = true;
    }
    return d;
}

} // namespace

MessageViewDecision show_alert_message(int row, const msg_record& record)
{
    if (row == 0)
        return {};
    return show(Path::AlertRow, record);
}

MessageViewDecision show_case_message(int row, const msg_record& record)
{
    if (row == 0) {
        MessageViewDecision d;
        d.outcome = MessageViewDecision::Outcome::ClearMessage;
        return d;
    }
    return show(Path::Case, record);
}
