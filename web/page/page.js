// The page: the chosen files as rows, and the letters inside the zip
// archives chosen, their texts previewed and downloaded.  Everything heavy
// (listing zips, reading, converting, zipping) happens in the worker; this
// script only passes files to it and shows what comes back, so the page
// stays responsive whatever the size of a letter or the number of members.
'use strict';

(function () {
  const PREVIEW_BYTES = 64 * 1024;

  const $ = (id) => document.getElementById(id);
  const rows = $('rows');
  const status = $('status');
  const zipButton = $('zip');
  const zipProgress = $('zip-progress');
  const clearButton = $('clear');

  const worker = new Worker(
    URL.createObjectURL(new Blob([VS_PCL_WORKER_SOURCE], { type: 'text/javascript' })));

  // Every file chosen, in the order chosen.  A request id ties the worker's
  // answers to the latest request for a file, so that an answer for an
  // encoding since changed is dropped.
  const entries = [];
  const byRequest = new Map();
  let nextRequest = 1;
  let zipRequest = 0;
  let previewed = null;

  // What the status line counts, kept as each outcome changes so that no
  // answer from the worker walks the whole list.  A zip listed is no file
  // of its own: its members are.
  const KINDS = {
    waiting: 'working', judged: 'working', listing: 'working', letter: 'letter', 'not-letter': 'not',
    'loose-header': 'not', 'no-memory': 'large', archive: 'archive', 'damaged-archive': 'damaged',
  };
  const kindOf = (outcome) => KINDS[outcome] || 'failed';
  const emptyCounts = () => ({ working: 0, letter: 0, not: 0, large: 0, failed: 0, archive: 0, damaged: 0 });
  const counts = emptyCounts();
  let members = 0; // of every zip listed

  // A member's outcome is counted on its zip's row too.
  function setOutcome(entry, outcome) {
    for (const tally of entry.archive ? [counts, entry.archive.tally] : [counts]) {
      if (entry.outcome) tally[kindOf(entry.outcome)]--;
      tally[kindOf(outcome)]++;
    }
    entry.outcome = outcome;
    if (entry.archive) redraw(entry.archive);
  }

  // The rows the worker's answers changed, drawn with the status line once
  // a frame: for a folder of small files the answers come far faster than
  // the browser lays out a long table, and each layout costs the whole
  // table.
  const changed = new Set();
  let frame = 0;

  function redraw(entry) {
    changed.add(entry);
    if (frame === 0) frame = requestAnimationFrame(draw);
  }

  function draw() {
    frame = 0;
    for (const entry of changed) showRow(entry);
    changed.clear();
    update();
  }

  function encoding() {
    return document.querySelector('input[name="encoding"]:checked').value;
  }

  // The text's name as pcl2txt -d writes it: the last extension replaced.
  // Of a member's path, its last part ("\\" taken for "/", as in the zip's
  // names).
  function textName(path) {
    const name = path.split(/[\\/]/).pop();
    const dot = name.lastIndexOf('.');
    return (dot > 0 ? name.slice(0, dot) : name) + '.txt';
  }

  function formatSize(bytes) {
    if (bytes < 1024) return bytes === 1 ? '1 byte' : bytes + ' bytes';
    const units = ['KiB', 'MiB', 'GiB'];
    let value = bytes / 1024;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit++;
    }
    return value.toFixed(1) + ' ' + units[unit];
  }

  function element(tag, props, children) {
    const node = document.createElement(tag);
    Object.assign(node, props || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  function hidden(text) {
    return element('span', { className: 'visually-hidden', textContent: text });
  }

  const byPath = (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);

  // A zip is opened by its name, as pcl2txt opens archives.
  const ZIP_NAME = /.\.zip$/i;

  function addFiles(list) {
    if (list.length === 0) return;
    const added = document.createDocumentFragment();
    for (const { file, path } of list.sort(byPath)) {
      const entry = { file, path, zipPath: path, outcome: null, detail: '', text: null, request: 0 };
      entry.row = makeRow(entry);
      added.append(entry.row);
      entries.push(entry);
      if (ZIP_NAME.test(file.name)) listZip(entry);
      else send(entry);
    }
    rows.append(added);
    $('table').hidden = false;
    update();
  }

  function makeRow(entry) {
    const row = element('tr');
    row.setAttribute('role', 'row');
    row.dataset.path = entry.path;
    const cell = (tag, props, role) => {
      const node = element(tag, props);
      node.setAttribute('role', role);
      return node;
    };
    // A long name breaks after a folder or the zip's name before anywhere
    // else.
    const name = cell('th', { scope: 'row', className: 'name' }, 'rowheader');
    for (const part of entry.path.split(/(?<=[/:])/)) name.append(part, element('wbr'));
    entry.cells = {
      name,
      result: cell('td', { className: 'result' }, 'cell'),
      size: cell('td', { className: 'size' }, 'cell'),
      actions: cell('td', { className: 'actions' }, 'cell'),
    };
    row.append(entry.cells.name, entry.cells.result, entry.cells.size, entry.cells.actions);
    return row;
  }

  function send(entry) {
    byRequest.delete(entry.request);
    entry.request = nextRequest++;
    setOutcome(entry, 'waiting');
    entry.text = null;
    entry.fraction = 0;
    byRequest.set(entry.request, entry);
    worker.postMessage({
      type: 'convert', id: entry.request, file: entry.file, member: entry.member, encoding: encoding(),
    });
    redraw(entry);
  }

  // --- Zip archives: listed by the worker, each member then a file -------

  function listZip(archive) {
    archive.request = nextRequest++;
    archive.tally = emptyCounts();
    archive.lastRow = archive.row;
    setOutcome(archive, 'listing');
    byRequest.set(archive.request, archive);
    worker.postMessage({ type: 'list', id: archive.request, file: archive.file });
    redraw(archive);
  }

  // The listing: every member a file named ARCHIVE:PATH, the refused ones
  // with their reason; the texts go into the zip under the archive's
  // name without ".zip", as pcl2txt -d writes them.
  function listed(archive, listing) {
    redraw(archive);
    if (listing.error) {
      setOutcome(archive, 'bad-archive');
      archive.detail = listing.error;
      return;
    }
    setOutcome(archive, listing.damaged ? 'damaged-archive' : 'archive');
    archive.detail = listing.damaged || '';
    archive.skipped = listing.skipped;
    const folder = archive.path.replace(/\.zip$/i, '');
    const member = (path, fields) => {
      const entry = {
        file: archive.file, path: archive.path + ':' + path, zipPath: folder + '/' + path, archive,
        row: null, outcome: null, detail: '', text: null, request: 0, ...fields,
      };
      entries.push(entry);
      members++;
      return entry;
    };
    for (const { name, reason } of listing.refused) {
      const entry = member(name, { detail: reason });
      setOutcome(entry, 'refused');
      redraw(entry);
    }
    for (const found of listing.members) send(member(found.path, { member: found }));
  }

  // Below its zip's row and the rows of the members before it.
  function memberRow(entry) {
    entry.row = makeRow(entry);
    entry.archive.lastRow.after(entry.row);
    entry.archive.lastRow = entry.row;
  }

  // A zip's row: what its members came to, and a bar while they convert.
  function showArchive(entry) {
    const { result, size } = entry.cells;
    entry.row.dataset.outcome = entry.outcome;
    if (entry.outcome === 'listing') {
      result.replaceChildren(element('span', { textContent: 'reading the zip…' }));
      return;
    }
    if (entry.outcome === 'bad-archive') {
      result.replaceChildren(element('span', { className: 'not-letter', textContent: 'not converted' }),
        element('span', { className: 'reason', textContent: entry.detail }));
      size.textContent = '—';
      return;
    }
    const tally = entry.tally;
    const total = tally.working + tally.letter + tally.not + tally.large + tally.failed;
    const parts = [count(tally.letter, 'letter', 'letters'), count(tally.not, 'not a letter', 'not letters')];
    if (tally.large > 0) parts.push(`${tally.large} too large`);
    if (tally.failed > 0) parts.push(`${tally.failed} not converted`);
    if (entry.skipped > 0) parts.push(count(entry.skipped, 'link', 'links') + ' skipped');
    if (entry.detail) parts.push(entry.detail);
    const children = [element('span', { className: 'archive', textContent: 'zip archive' }),
      element('span', { className: 'reason', textContent: parts.join(', ') })];
    if (tally.working > 0) {
      const bar = element('progress', { max: 1, value: 1 - tally.working / total });
      bar.setAttribute('aria-label', 'Converting the letters of ' + entry.path);
      children.push(bar);
    }
    result.replaceChildren(...children);
    size.textContent = count(total, 'member', 'members');
  }

  function showRow(entry) {
    if (entry.tally) {
      showArchive(entry);
      return;
    }
    // A member is named only once it is known to be a letter, or fails.
    if (!entry.row) {
      if (['waiting', 'not-letter', 'loose-header'].includes(entry.outcome)) return;
      memberRow(entry);
    }
    // Only the bar moved: the row stays as it is drawn.
    if (entry.shown === entry.outcome && entry.bar) {
      entry.bar.value = entry.fraction;
      return;
    }
    entry.shown = entry.outcome;
    const { result, size, actions } = entry.cells;
    const row = entry.row;
    row.dataset.outcome = entry.outcome;
    size.replaceChildren();
    actions.replaceChildren();
    delete row.dataset.bytes;
    if (entry.outcome === 'waiting' || entry.outcome === 'judged') {
      const bar = element('progress', { max: 1, value: entry.fraction });
      bar.setAttribute('aria-label', 'Converting ' + entry.path);
      entry.bar = bar;
      result.replaceChildren(
        element('span', { textContent: entry.outcome === 'judged' ? 'letter, converting…' : 'reading…' }),
        bar);
      return;
    }
    entry.bar = null;
    if (entry.outcome === 'letter') {
      result.replaceChildren(element('span', { className: 'letter', textContent: 'letter' }));
      row.dataset.bytes = String(entry.text.size);
      size.textContent = formatSize(entry.text.size);
      const name = textName(entry.zipPath);
      actions.append(
        element('button', { type: 'button', className: 'preview-button', onclick: () => preview(entry, true) },
          ['Preview', hidden(' ' + entry.path)]),
        element('button', { type: 'button', className: 'download', onclick: () => download(entry.text, name) },
          ['Download .txt', hidden(' of ' + entry.path)]));
      return;
    }
    const why = {
      'not-letter': entry.detail,
      'loose-header': 'loose header: ' + entry.detail,
      'no-memory': 'not enough memory: ' + entry.detail,
      unreadable: 'cannot be read: ' + entry.detail,
      refused: 'refused: ' + entry.detail,
    }[entry.outcome] || entry.detail;
    result.replaceChildren(
      element('span', { className: 'not-letter', textContent: kindOf(entry.outcome) === 'not' ? 'not a letter' : 'not converted' }),
      element('span', { className: 'reason', textContent: why }));
    size.textContent = '—';
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'zipped' || (message.id === zipRequest && message.type === 'progress')) {
      zipAnswer(message);
      return;
    }
    const entry = byRequest.get(message.id);
    if (!entry || entry.request !== message.id) return;
    if (message.type === 'listed') {
      byRequest.delete(message.id);
      listed(entry, message);
      return;
    }
    if (message.type === 'progress') {
      entry.fraction = message.fraction;
      redraw(entry);
      return;
    }
    if (message.type === 'judged') {
      if (message.outcome === 'letter') {
        setOutcome(entry, 'judged');
        redraw(entry);
      }
      return;
    }
    byRequest.delete(message.id);
    setOutcome(entry, message.type === 'done' ? message.outcome : 'unreadable');
    entry.detail = message.detail;
    entry.text = message.text || null;
    entry.fraction = 0;
    redraw(entry);
    if (entry.outcome === 'letter' && (previewed === null || previewed === entry)) preview(entry, false);
  };

  const count = (n, one, many) => `${n} ${n === 1 ? one : many}`;

  // The status line: a file too large for the browser's memory, or that
  // could not be read, is counted apart from those that are not letters.
  // A zip's members are counted as files, and said to be in it.
  function update() {
    const total = counts.working + counts.letter + counts.not + counts.large + counts.failed;
    const listedZips = counts.archive + counts.damaged;
    const zips = listedZips === 0 ? '' : `, ${members} of them in ${count(listedZips, 'zip', 'zips')}`;
    let text = total === 0 ? 'No files chosen yet.'
      : `${count(total, 'file', 'files')}${zips}: ${count(counts.letter, 'letter', 'letters')}, ` +
        count(counts.not, 'not a letter', 'not letters');
    if (counts.large > 0) text += `, ${counts.large} too large`;
    if (counts.failed > 0) text += `, ${counts.failed} not converted`;
    if (counts.damaged > 0) text += `, ${count(counts.damaged, 'zip', 'zips')} damaged`;
    if (counts.working > 0) text += `, ${counts.working} still to convert.`;
    else if (total > 0) text += '.';
    status.textContent = text;
    document.body.dataset.busy = counts.working > 0 ? 'yes' : 'no';
    zipButton.disabled = counts.letter === 0 || counts.working > 0 || zipRequest !== 0;
    clearButton.disabled = total === 0;
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = element('a', { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60 * 1000);
  }

  // --- Preview: the first part of the text, dot-command lines apart -------

  const DOT_LINE = /^ *\./;

  async function preview(entry, focus) {
    previewed = entry;
    const text = entry.text;
    let shown = await text.slice(0, PREVIEW_BYTES).text();
    const whole = text.size <= PREVIEW_BYTES;
    if (!whole) shown = shown.slice(0, shown.lastIndexOf('\n') + 1);
    if (previewed !== entry || entry.text !== text) return;
    const box = $('preview-text');
    box.replaceChildren();
    let prose = [];
    const flush = () => {
      if (prose.length) box.append(element('pre', { className: 'prose', textContent: prose.join('\n') }));
      prose = [];
    };
    const lines = shown.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    for (const line of lines) {
      if (!DOT_LINE.test(line)) {
        prose.push(line);
        continue;
      }
      flush();
      box.append(element('pre', { className: 'dot' }, [hidden('Formatting command: '), line]));
    }
    flush();
    $('preview-heading').textContent = 'Preview: ' + textName(entry.zipPath);
    $('preview-note').textContent = whole ? formatSize(text.size) + ' of text.'
      : `The first ${formatSize(PREVIEW_BYTES)} of ${formatSize(text.size)}; download the .txt for all of it.`;
    $('preview').hidden = false;
    if (focus) box.focus();
  }

  // --- The zip of every letter's text -------------------------------------

  // A letter's name in the zip: its folders kept, with "/" between them
  // alone (a "\\" in a name taken for one, as unzippers on Windows take
  // it), no empty, "." or ".." folder, so that nothing unzips outside the
  // zip's folder, and the text name pcl2txt -d gives; control characters,
  // which no file name on a disk should hold, become "_".
  const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

  function zipName(path) {
    const parts = path.replace(CONTROL, '_').split(/[\\/]/);
    const name = textName(parts.pop());
    return [...parts.filter((part) => part !== '' && part !== '.' && part !== '..'), name].join('/');
  }

  // Every letter's name, numbered where two would give the same name on a
  // disk that ignores case; each name's next number is kept, so that many
  // alike are numbered without trying every number again.
  function zipNames(letters) {
    const taken = new Set();
    const next = new Map();
    return letters.map((entry) => {
      const base = zipName(entry.zipPath);
      const key = base.toLowerCase();
      let name = base;
      let n = next.get(key) || 2;
      while (taken.has(name.toLowerCase())) name = base.replace(/\.txt$/, ` (${n++}).txt`);
      next.set(key, n);
      taken.add(name.toLowerCase());
      return name;
    });
  }

  zipButton.onclick = () => {
    const letters = entries.filter((entry) => entry.outcome === 'letter');
    const names = zipNames(letters);
    zipRequest = nextRequest++;
    zipProgress.value = 0;
    zipProgress.hidden = false;
    status.textContent = 'Making the zip…';
    worker.postMessage({
      type: 'zip',
      id: zipRequest,
      entries: letters.map((entry, i) => ({ name: names[i], text: entry.text })),
    });
    update();
  };

  function zipAnswer(message) {
    if (message.type === 'progress') {
      zipProgress.value = message.fraction;
      return;
    }
    zipRequest = 0;
    zipProgress.hidden = true;
    download(message.zip, 'letters.zip');
    update();
  }

  clearButton.onclick = () => {
    entries.length = 0;
    byRequest.clear();
    changed.clear();
    worker.postMessage({ type: 'forget', below: nextRequest });
    for (const kind of Object.keys(counts)) counts[kind] = 0;
    members = 0;
    rows.replaceChildren();
    previewed = null;
    $('preview').hidden = true;
    $('table').hidden = true;
    update();
    $('files').focus();
  };

  // --- Choosing: the two pickers, a drop, and a new encoding --------------

  function picked(input) {
    const list = Array.from(input.files, (file) => ({ file, path: file.webkitRelativePath || file.name }));
    input.value = '';
    addFiles(list);
  }
  $('files').onchange = (event) => picked(event.target);
  $('folder').onchange = (event) => picked(event.target);

  for (const radio of document.querySelectorAll('input[name="encoding"]')) {
    radio.onchange = () => {
      for (const entry of entries) {
        if (entry.outcome === 'letter' || entry.outcome === 'waiting' || entry.outcome === 'judged') send(entry);
      }
      update();
    };
  }

  // A folder's files, found through the entries a drop gives.
  function folderFiles(directory) {
    return new Promise((resolve, reject) => {
      const reader = directory.createReader();
      const found = [];
      const more = () => reader.readEntries(async (batch) => {
        if (batch.length === 0) {
          resolve((await Promise.all(found.map(entryFiles))).flat());
          return;
        }
        found.push(...batch);
        more();
      }, reject);
      more();
    });
  }

  function entryFiles(entry) {
    if (entry.isDirectory) return folderFiles(entry);
    return new Promise((resolve, reject) =>
      entry.file((file) => resolve([{ file, path: entry.fullPath.replace(/^\//, '') }]), reject));
  }

  const drop = $('drop');
  const over = (event) => {
    event.preventDefault();
    drop.classList.add('over');
  };
  document.addEventListener('dragover', over);
  document.addEventListener('dragenter', over);
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) drop.classList.remove('over');
  });
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const transfer = event.dataTransfer;
    // A drop from the desktop carries entries, which reach into folders; a
    // drop without them carries the files alone.
    const items = Array.from(transfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    if (items.length > 0 && items.every(Boolean)) {
      const found = await Promise.all(items.map(entryFiles));
      addFiles(found.flat());
    } else {
      addFiles(Array.from(transfer.files, (file) => ({ file, path: file.name })));
    }
  });

  update();
})();
