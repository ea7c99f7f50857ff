// A sound output that never answers: an audio sink that GStreamer's automatic choice of output
// tries before any other, and whose change to READY waits for good on a lock that nobody will
// release, as a client of a sound system does on the lock that a dead process left held. A test
// puts this plugin's folder on GST_PLUGIN_PATH for its own processes.
#include <gst/gst.h>

namespace {

struct StuckSink
{
    GstElement parent;
};

struct StuckSinkClass
{
    GstElementClass parent_class;
};

GMutex held;

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

} // namespace

G_DEFINE_TYPE(StuckSink, stuck_sink, GST_TYPE_ELEMENT)

static GstStateChangeReturn stuck_sink_change_state(GstElement* element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        // The second lock waits for the first, which is never released.
        g_mutex_lock(&held);
        g_mutex_lock(&held);
    }
    return GST_ELEMENT_CLASS(stuck_sink_parent_class)->change_state(element, transition);
}

static void stuck_sink_class_init(StuckSinkClass* klass)
{
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_set_static_metadata(elementClass, "Stuck audio sink", "Sink/Audio",
                                          "An audio sink whose device never opens", "Dovrane tests");
    elementClass->change_state = stuck_sink_change_state;
}

static void stuck_sink_init(StuckSink* self)
{
    gst_element_add_pad(GST_ELEMENT(self), gst_pad_new_from_static_template(&sinkTemplate, "sink"));
}

static gboolean plugin_init(GstPlugin* plugin)
{
    return gst_element_register(plugin, "stuckaudiosink", GST_RANK_PRIMARY + 100, stuck_sink_get_type());
}

#define PACKAGE "dovrane-tests"
extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, stuckaudiosink, "An audio sink that never opens",
                  plugin_init, "1.0", "GPL", PACKAGE, "https://example.invalid")
}
