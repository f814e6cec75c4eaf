// The display list as JSON: one object per record, named after it.
#include "Codes.h"
#include "CommandSupport.h"

namespace ebquery {
namespace {

using Json = nlohmann::ordered_json;

// Every value is held as uint32_t, so a signed field is built without this type.
struct Field {
    const char* name;
    uint32_t value;
};

Json Item(const char* type, std::initializer_list<Field> fields) {
    Json item = {{"type", type}};
    // Fields follow "type" in the order given, since ordered_json keeps insertion order.
    for (const Field& field : fields) item[field.name] = field.value;
    return item;
}

// A record with an XA clip: its start and end after the other fields.
Json WithClip(Json item, const eb::XaSoundRequest& clip) {
    // Each time becomes a [minute, second, frame] array.
    const auto time = [](const eb::SoundTime& t) { return Json::array({t.minute, t.second, t.frame}); };
    item["start"] = time(clip.start);
    item["end"] = time(clip.end);
    return item;
}

// One item of the display list, named after its record.
Json ItemJson(const eb::DisplayItem& item) {
    using eb::RecordType;
    namespace record = eb::record;
    // Text runs are converted from UTF-16 to UTF-8.
    if (item.IsText()) return {{"type", "text"}, {"text", eb::Utf16ToUtf8(item.Text())}};
    switch (item.Type()) {
        case RecordType::LineBreak: return Item("lineBreak", {});
        case RecordType::SetAttributes:
            return Item("setAttributes", {{"mask", item.Get(record::SetAttributes::kMask)},
                                          {"values", item.Get(record::SetAttributes::kValues)}});
        case RecordType::GaijiChar:
            return Item("gaijiChar", {{"code", item.Get(record::GaijiChar::kCode)},
                                      {"width", item.Get(record::GaijiChar::kWidthClass)}});
        case RecordType::ReferenceStart:
            return Item("referenceStart", {{"target", item.Get(record::ReferenceStart::kTarget)}});
        case RecordType::LinkEnd:
        case RecordType::PcmLinkEnd:
        // The three end records share the name "linkEnd" and are told apart by the numeric code of
        // their record type.
        case RecordType::XaLinkEnd: return Item("linkEnd", {{"code", static_cast<uint32_t>(item.Type())}});
        case RecordType::ImageArea: {
            using Area = record::ImageArea;
            // The clip's sound mode goes among the area's fields; its start and end are added
            // after them by WithClip.
            const eb::XaSoundRequest clip = item.Get(Area::kSound);
            return WithClip(Item("imageArea", {{"x", item.Get(Area::kX)},
                                               {"y", item.Get(Area::kY)},
                                               {"height", item.Get(Area::kHeight)},
                                               {"width", item.Get(Area::kWidth)},
                                               {"target", item.Get(Area::kTarget)},
                                               {"soundMode", clip.soundMode},
                                               {"icon", item.Get(Area::kIconFlag)}}),
                            clip);
        }
        case RecordType::ImageAreaEnd: return Item("imageAreaEnd", {});
        case RecordType::PcmSoundStart:
            return Item("pcmSoundStart", {{"kind", item.Get(record::PcmSoundStart::kKind)},
                                          {"format", item.Get(record::PcmSoundStart::kFormat)},
                                          {"start", item.Get(record::PcmSoundStart::kStart)},
                                          {"length", item.Get(record::PcmSoundStart::kLength)}});
        case RecordType::XaSoundStart: {
            const eb::XaSoundRequest clip = item.Get(record::XaSoundStart::kSound);
            return WithClip(Item("xaSoundStart", {{"soundMode", clip.soundMode}}), clip);
        }
        case RecordType::ColorGraphicStart: return Item("colorGraphicStart", {});
        case RecordType::BmpImage: return Item("bmpImage", {{"position", item.Get(record::BmpImage::kPosition)}});
        case RecordType::MonoGraphicStart: return Item("monoGraphicStart", {});
        case RecordType::MonoImage:
            return Item("monoImage", {{"position", item.Get(record::MonoImage::kPosition)},
                                      {"width", item.Get(record::MonoImage::kWidth)},
                                      {"height", item.Get(record::MonoImage::kHeight)}});
        case RecordType::GraphicBlockStart: return Item("graphicBlockStart", {});
        case RecordType::JpegImage: return Item("jpegImage", {{"position", item.Get(record::JpegImage::kPosition)}});
        case RecordType::SetColor: return Item("setColor", {{"color", item.Get(record::SetColor::kColour)}});
        case RecordType::ColorSwatch: {
            // Each component is the low byte of its unit.
            const auto component = [&](auto field) { return uint32_t{item.Get(field)} & 0xFFu; };
            return Item("colorSwatch", {{"red", component(record::ColorSwatch::kRed)},
                                        {"green", component(record::ColorSwatch::kGreen)},
                                        {"blue", component(record::ColorSwatch::kBlue)}});
        }
        case RecordType::RepeatStart:
            // The count is signed.
            return {{"type", "repeatStart"},
                    {"count", item.Get(record::RepeatStart::kCount)},
                    {"pass", item.Get(record::RepeatStart::kPass)}};
        case RecordType::RepeatEnd: return Item("repeatEnd", {});
    }
    // A record type that no case handles still gets an object, named "unknown" with its numeric
    // code, instead of being dropped.
    return Item("unknown", {{"code", static_cast<uint32_t>(item.Type())}});
}

}  // namespace

nlohmann::ordered_json DisplayListJson(const eb::DisplayList& list) {
    Json items = Json::array();
    // One array element per display item, in list order.
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) items.push_back(ItemJson(item));
    return items;
}

}  // namespace ebquery
