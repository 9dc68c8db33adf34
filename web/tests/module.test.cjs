// The WebAssembly module in Node, against pcl2txt: the same text, byte for
// byte, for every sample and fixture in every encoding, and the same
// judgement, reason included.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { ENCODINGS, OUTCOME, detectLine, loadModule, reference, writeCases, writeLargeLetter } =
  require('./support.cjs');

const { dir, cases } = writeCases();
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

test('every case converts as pcl2txt converts it', async (t) => {
  const module = await loadModule();
  for (const { name, file } of cases) {
    const data = fs.readFileSync(file);
    for (const encoding of ENCODINGS) {
      await t.test(`${name}, ${encoding}`, () => {
        const expected = reference(file, encoding);
        const got = module.convert(data, encoding);
        assert.equal(detectLine(got), expected.detect);
        if (expected.text === null) {
          assert.notEqual(got.outcome, OUTCOME.letter);
          assert.equal(got.text.length, 0, 'no text for a file that is not a letter');
        } else {
          assert.equal(got.outcome, OUTCOME.letter);
          assert.ok(got.text.equals(expected.text),
            `text differs: ${got.text.length} bytes, pcl2txt ${expected.text.length}`);
        }
      });
    }
    await t.test(`${name}, detect`, () => {
      const got = module.detect(data);
      assert.equal(detectLine(got), reference(file, 'raw').detect);
      assert.equal(got.text.length, 0, 'detection writes no text');
    });
  }
});

test('a file the module refuses gets the strict check\'s reason when it has one', async () => {
  const module = await loadModule();
  const table = [
    ['This is a plain text file.\n', 'starts with \'T\', not \';\''],
    ['', 'empty'],
    [';1,', 'not a PC File 5.0 letter'],
  ];
  for (const [text, reason] of table) {
    const got = module.detect(Buffer.from(text));
    assert.deepEqual([got.outcome, got.detail], [OUTCOME.notLetter, reason], JSON.stringify(text));
  }
});

test('an unknown encoding is refused by name, and pcl2txt\'s spellings are taken', async () => {
  const module = await loadModule();
  const letter = Buffer.from(';1,\n\x82\n', 'latin1');
  const refused = module.convert(letter, 'utf-8');
  assert.deepEqual([refused.outcome, refused.detail], [OUTCOME.badEncoding, "unknown encoding 'utf-8'"]);
  assert.equal(module.convert(letter, 'IBM437').text.toString(), 'é\n');
  assert.equal(module.convert(letter, 'ISO-8859-1').text.toString(), '\u0082\n');
});

test('a 16 MiB letter: the same text, handed on in blocks', async () => {
  const module = await loadModule();
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vs-pcl-web-large-')), 'large.pcl');
  try {
    writeLargeLetter(file, 16 << 20);
    const got = module.convert(fs.readFileSync(file), 'cp437');
    const expected = reference(file, 'cp437').text;
    assert.ok(got.text.equals(expected), `text differs: ${got.text.length} bytes, pcl2txt ${expected.length}`);
    assert.ok(got.blocks > 100, `${got.blocks} blocks: the text is to reach the page as it is written`);
    // What the page's bar shows: how far the module had read, rising
    // through the letter to its end, not at the end from the first block.
    const { reads } = got;
    const size = fs.statSync(file).size;
    assert.ok(reads.every((read, i) => i === 0 || read >= reads[i - 1]), 'the bytes read went back');
    assert.equal(reads.at(-1), size);
    const early = reads.filter((read) => read < size / 2).length;
    assert.ok(early > got.blocks / 4, `only ${early} of ${got.blocks} blocks came in the letter's first half`);
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
});
