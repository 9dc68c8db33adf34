// The JavaScript side of vs_pcl_web_text: each block of text goes to the
// onText function the page gave the module's factory, as a view it must
// copy before returning.
mergeInto(LibraryManager.library, {
  vs_pcl_web_text: function (data, size, read) {
    Module['onText'](HEAPU8.subarray(data, data + size), read >>> 0);
  },
});
