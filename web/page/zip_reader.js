// Zip archives chosen on the page, read in the worker: the central
// directory listed once, then each member read alone (stored, or inflated
// by fflate) into memory the caller gives, so that the worker holds one
// member at a time whatever the archive's size.  The rules on members are
// pcl2txt's for archives: a path that is absolute or has a ".." part, and
// a second member of one path, are refused; links are skipped; an archive
// past the limit in all is not read; a member that cannot be read fails
// alone.  Part of the worker's script (build-page.mjs).
'use strict';

const ZipReader = (() => {
  // pcl2txt's default --archive-limit: what the members expand to in all.
  const ARCHIVE_LIMIT = 2 ** 32;
  const SLICE = 1 << 20;
  // Compressed bytes handed to the inflater at once: deflate expands at
  // most about 1032 times, so no output chunk passes 16 MiB.
  const INFLATE_STEP = 16 << 10;
  const EOCD = 0x06054b50;
  const ZIP64_LOCATOR = 0x07064b50;
  const ZIP64_EOCD = 0x06064b50;
  const CENTRAL = 0x02014b50;
  const LOCAL = 0x04034b50;
  const UTF8_FLAG = 1 << 11;
  const ENCRYPTED_FLAG = 1;
  const DESCRIPTOR_FLAG = 1 << 3;
  // The methods of the zip format that this page does not read, by number.
  const METHODS = {
    1: 'Shrink', 2: 'Reduce', 3: 'Reduce', 4: 'Reduce', 5: 'Reduce', 6: 'Implode', 9: 'Deflate64',
    12: 'bzip2', 14: 'LZMA', 93: 'Zstandard', 95: 'XZ', 98: 'PPMd', 99: 'AES encryption',
  };
  const UNIX = 3; // the system a member's attributes come from, when they are Unix's
  const LINK_MODE = 0o120000;

  const reader = new FileReaderSync();
  const read = (file, at, size) => new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + size)));
  // The part of an archive read last: small members, one after another,
  // are read from it, not each from the file, which costs a read of the
  // disk or a copy between processes every time.  `archive` tells apart
  // the archives, whose File objects are copies, new with every message.
  let chunk = { archive: null, at: 0, bytes: new Uint8Array(0) };
  function readAt(file, archive, at, size) {
    const from = at - chunk.at;
    if (archive === chunk.archive && from >= 0 && from + size <= chunk.bytes.length) {
      return chunk.bytes.subarray(from, from + size);
    }
    if (size >= SLICE) return read(file, at, size);
    chunk = { archive, at, bytes: read(file, at, SLICE) };
    return chunk.bytes.subarray(0, size);
  }
  const u16 = (b, at) => b[at] | (b[at + 1] << 8);
  const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
  const u64 = (b, at) => u32(b, at) + u32(b, at + 4) * 2 ** 32;

  const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  class Damaged extends Error {}

  // Where the central directory lies and how many entries it has, from the
  // end record (and its zip64 form when a field is full); null when there
  // is no end record.
  function findDirectory(file) {
    const tailSize = Math.min(file.size, 22 + 65535 + 20);
    const tail = read(file, file.size - tailSize, tailSize);
    let at = tail.length - 22;
    while (at >= 0 && u32(tail, at) !== EOCD) at--;
    if (at < 0) return null;
    let count = u16(tail, at + 10);
    let size = u32(tail, at + 12);
    let offset = u32(tail, at + 16);
    if ((count === 0xffff || size === 0xffffffff || offset === 0xffffffff) && at >= 20 &&
        u32(tail, at - 20) === ZIP64_LOCATOR) {
      const record = read(file, u64(tail, at - 12), 56);
      if (u32(record, 0) !== ZIP64_EOCD) throw new Damaged('its zip64 end record is damaged');
      count = u64(record, 32);
      size = u64(record, 40);
      offset = u64(record, 48);
    }
    if (offset + size > file.size) throw new Damaged('its central directory lies past its end');
    return { count, size, offset };
  }

  // A name's bytes as people read them: UTF-8 when flagged or valid as
  // such, else code page 437, as DOS wrote it (and as pcl2txt reads it).
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  function decodeName(bytes, flags, decodeDos) {
    if (flags & UTF8_FLAG) return new TextDecoder().decode(bytes);
    try {
      return utf8.decode(bytes);
    } catch {
      return decodeDos(bytes);
    }
  }

  // A name with no "/" takes "\\" for one, as written on DOS and Windows
  // (and as pcl2txt's archive reader takes it).
  const separated = (name) => (name.includes('/') ? name : name.replaceAll('\\', '/'));

  // The member's path with "./" and empty parts gone, or why it is refused.
  function safePath(name) {
    if (name === '') return { reason: 'no name' };
    if (name.startsWith('/')) return { reason: 'an absolute path' };
    const parts = name.split('/').filter((part) => part !== '' && part !== '.');
    if (parts.includes('..')) return { reason: "'..' in its path" };
    if (parts.length === 0) return { reason: 'no name' };
    return { path: parts.join('/') };
  }

  // The zip64 extra field's sizes and offset, for the fields that are full.
  function zip64(extra, entry) {
    for (let at = 0; at + 4 <= extra.length; at += 4 + u16(extra, at + 2)) {
      if (u16(extra, at) !== 1) continue;
      let field = at + 4;
      for (const key of ['size', 'compressed', 'offset']) {
        if (entry[key] !== 0xffffffff) continue;
        entry[key] = u64(extra, field);
        field += 8;
      }
    }
  }

  // The entries as the central directory gives them: each its name, its
  // Unix mode when it has one, and where it lies.
  function* centralEntries(file, directory, decodeDos) {
    const bytes = read(file, directory.offset, directory.size);
    for (let n = 0, at = 0; n < directory.count; n++) {
      if (at + 46 > bytes.length || u32(bytes, at) !== CENTRAL) throw new Damaged('its central directory is damaged');
      const flags = u16(bytes, at + 8);
      const nameLength = u16(bytes, at + 28);
      const extraLength = u16(bytes, at + 30);
      const entry = {
        method: u16(bytes, at + 10), flags, crc: u32(bytes, at + 16),
        compressed: u32(bytes, at + 20), size: u32(bytes, at + 24), offset: u32(bytes, at + 42),
      };
      const name = decodeName(bytes.subarray(at + 46, at + 46 + nameLength), flags, decodeDos);
      zip64(bytes.subarray(at + 46 + nameLength, at + 46 + nameLength + extraLength), entry);
      const unixMode = bytes[at + 5] === UNIX ? u32(bytes, at + 38) >>> 16 : 0;
      at += 46 + nameLength + extraLength + u16(bytes, at + 32);
      yield { name, unixMode, entry };
    }
  }

  // The entries of a zip cut short, which has lost its central directory,
  // from the local header before each member; then, where the members
  // stop being whole, what is damaged.
  function* localEntries(file, decodeDos) {
    let at = 0;
    while (at + 30 <= file.size) {
      const header = read(file, at, 30);
      if (u32(header, 0) !== LOCAL) return;
      const flags = u16(header, 6);
      const nameLength = u16(header, 26);
      const extraLength = u16(header, 28);
      const more = read(file, at + 30, nameLength + extraLength);
      const name = decodeName(more.subarray(0, nameLength), flags, decodeDos);
      const entry = {
        method: u16(header, 8), flags, crc: u32(header, 14),
        compressed: u32(header, 18), size: u32(header, 22), offset: at,
      };
      zip64(more.subarray(nameLength), entry);
      const end = at + 30 + nameLength + extraLength + entry.compressed;
      // A member's sizes that follow its data cannot be had from its header.
      if (flags & DESCRIPTOR_FLAG || end > file.size) {
        yield { damaged: `damaged from ${separated(name)} on: cut short` };
        return;
      }
      yield { name, unixMode: 0, entry };
      at = end;
    }
  }

  // Every entry of the archive: `members` (what may be read, each with
  // where it lies, and `archive`, which names the listing), `refused` (name
  // and reason), `skipped` (links), and `damaged` for a zip cut short,
  // whose members before the damage are listed; or `error` for an archive
  // refused as a whole.
  function list(file, archive, decodeDos) {
    const listing = { members: [], refused: [], skipped: 0 };
    const seen = new Set();
    let expanded = 0;
    try {
      const directory = findDirectory(file);
      const startsAsZip = file.size >= 4 && u32(read(file, 0, 4), 0) === LOCAL;
      if (!directory && !startsAsZip) throw new Damaged('not a zip archive');
      const entries = directory ? centralEntries(file, directory, decodeDos) : localEntries(file, decodeDos);
      for (const { name: raw, unixMode, entry, damaged } of entries) {
        if (damaged) {
          listing.damaged = damaged;
          break;
        }
        // Every entry counts, refused or skipped too, as in pcl2txt.
        expanded += entry.size;
        if (expanded > ARCHIVE_LIMIT) {
          throw new Damaged(`expands past ${ARCHIVE_LIMIT / 2 ** 20} MiB in all; nothing converted`);
        }
        const name = separated(raw);
        if (name.endsWith('/')) continue;
        if ((unixMode & 0o170000) === LINK_MODE) {
          listing.skipped++;
          continue;
        }
        const { path, reason } = safePath(name);
        if (reason) listing.refused.push({ name, reason });
        else if (seen.has(path)) listing.refused.push({ name, reason: 'a second member of this path' });
        else {
          seen.add(path);
          listing.members.push({ path, archive, ...entry });
        }
      }
    } catch (error) {
      if (!(error instanceof Damaged)) throw error;
      return { error: error.message };
    }
    return listing;
  }

  // Why a member cannot be read before its bytes are looked at, if it
  // cannot.
  function unreadable(member) {
    if (member.flags & ENCRYPTED_FLAG || member.method === 99) return 'encrypted';
    if (member.method !== 0 && member.method !== 8) {
      const name = METHODS[member.method];
      return `compressed with ${name ? name : 'method ' + member.method}, which this page does not read`;
    }
    return null;
  }

  const damaged = (error) => (error instanceof Damaged ? error : new Damaged('damaged: ' + error.message));

  // A small deflated member inflated at once: setting up a streaming
  // inflater costs ten times the inflating of a letter.  The output has
  // room for a byte more than the header gives, to tell a member that
  // expands past it.
  function inflateAtOnce(file, member, start, put) {
    try {
      const compressed = readAt(file, member.archive, start, member.compressed);
      put(fflate.inflateSync(compressed, { out: new Uint8Array(member.size + 1) }));
    } catch (error) {
      throw damaged(error);
    }
  }

  // Any other member in slices, stored or inflated as they come; `report`
  // is told how many compressed bytes are done.
  function readInPieces(file, member, start, put, report) {
    const inflater = member.method === 8 ? new fflate.Inflate((chunk) => put(chunk)) : null;
    const inflate = (chunk, final) => {
      try {
        inflater.push(chunk, final);
      } catch (error) {
        throw damaged(error);
      }
    };
    if (inflater && member.compressed === 0) inflate(new Uint8Array(0), true);
    for (let done = 0; done < member.compressed;) {
      const slice = readAt(file, member.archive, start + done, Math.min(SLICE, member.compressed - done));
      done += slice.length;
      const last = done >= member.compressed;
      if (!inflater) put(slice);
      for (let step = 0; inflater && step < slice.length; step += INFLATE_STEP) {
        inflate(slice.subarray(step, step + INFLATE_STEP), last && step + INFLATE_STEP >= slice.length);
      }
      report(done);
    }
  }

  // The member's bytes into `heap` at `at` (member.size bytes there);
  // `report` is told how many compressed bytes are done.  Throws a Damaged
  // with the reason when they cannot be had whole.
  function readMember(file, member, heap, at, report) {
    const header = readAt(file, member.archive, member.offset, 30);
    if (header.length < 30 || u32(header, 0) !== LOCAL) throw new Damaged('damaged: no member where the directory says');
    const start = member.offset + 30 + u16(header, 26) + u16(header, 28);
    if (start + member.compressed > file.size) throw new Damaged('damaged: cut short');
    let written = 0;
    const put = (chunk) => {
      if (written + chunk.length > member.size) {
        throw new Damaged(`damaged: expands past the ${member.size} bytes its header gives`);
      }
      heap().set(chunk, at + written);
      written += chunk.length;
    };
    if (member.method === 8 && member.compressed <= SLICE && member.size < SLICE) {
      inflateAtOnce(file, member, start, put);
    } else {
      readInPieces(file, member, start, put, report);
    }
    if (written !== member.size) throw new Damaged(`damaged: ${written} bytes, its header gives ${member.size}`);
    if (crc32(heap().subarray(at, at + written)) !== member.crc) throw new Damaged('damaged: its CRC does not match');
  }

  return { list, unreadable, readMember, Damaged };
})();
