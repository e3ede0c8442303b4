// The fixed catalogue of the offline translation page: the languages the
// translation models know and the six model files the local server can
// download. The page uses it for its choices and labels only; it sends the
// server nothing but a model's id, and the server keeps its own copy of what
// to download and which digest to check.

export interface TranslationLanguage {
  code: string;
  // The language's English name.
  name: string;
  // The language's name in Chinese, shown when the interface is in Chinese.
  native: string;
}

export interface TranslationModel {
  id: string;
  name: string;
  quantization: string;
  // The model hub repository and the commit of it that the file comes from.
  repo: string;
  revision: string;
  // File names are those of the repositories as published, capitals included.
  filename: string;
  bytes: number;
  // The published digest of the file.
  sha256: string;
}

export interface TranslationCatalog {
  license: string;
  languages: readonly TranslationLanguage[];
  models: readonly TranslationModel[];
}

const languageRows: ReadonlyArray<[string, string, string]> = [
  ['zh', 'Chinese', '中文'],
  ['en', 'English', '英语'],
  ['fr', 'French', '法语'],
  ['pt', 'Portuguese', '葡萄牙语'],
  ['es', 'Spanish', '西班牙语'],
  ['ja', 'Japanese', '日语'],
  ['tr', 'Turkish', '土耳其语'],
  ['ru', 'Russian', '俄语'],
  ['ar', 'Arabic', '阿拉伯语'],
  ['ko', 'Korean', '韩语'],
  ['th', 'Thai', '泰语'],
  ['it', 'Italian', '意大利语'],
  ['de', 'German', '德语'],
  ['vi', 'Vietnamese', '越南语'],
  ['ms', 'Malay', '马来语'],
  ['id', 'Indonesian', '印尼语'],
  ['tl', 'Filipino', '菲律宾语'],
  ['hi', 'Hindi', '印地语'],
  ['zh-Hant', 'Traditional Chinese', '繁体中文'],
  ['pl', 'Polish', '波兰语'],
  ['cs', 'Czech', '捷克语'],
  ['nl', 'Dutch', '荷兰语'],
  ['km', 'Khmer', '高棉语'],
  ['my', 'Burmese', '缅甸语'],
  ['fa', 'Persian', '波斯语'],
  ['gu', 'Gujarati', '古吉拉特语'],
  ['ur', 'Urdu', '乌尔都语'],
  ['te', 'Telugu', '泰卢固语'],
  ['mr', 'Marathi', '马拉地语'],
  ['he', 'Hebrew', '希伯来语'],
  ['bn', 'Bengali', '孟加拉语'],
  ['ta', 'Tamil', '泰米尔语'],
  ['uk', 'Ukrainian', '乌克兰语'],
  ['bo', 'Tibetan', '藏语'],
  ['kk', 'Kazakh', '哈萨克语'],
  ['mn', 'Mongolian', '蒙古语'],
  ['ug', 'Uyghur', '维吾尔语'],
  ['yue', 'Cantonese', '粤语'],
];

export const translationCatalog: TranslationCatalog = {
  license: 'Apache-2.0',
  languages: languageRows.map(([code, name, native]) => ({ code, name, native })),
  models: [
    {
      id: 'hy-mt2-1.8b-q4_k_m',
      name: 'Hy-MT2 1.8B',
      quantization: 'Q4_K_M',
      repo: 'tencent/Hy-MT2-1.8B-GGUF',
      revision: 'a0c709d9fac510f2c807aa3af52872340dc37a4a',
      filename: 'Hy-MT2-1.8B-Q4_K_M.gguf',
      bytes: 1_133_080_448,
      sha256: 'dc5f44fcf1fa496ee7ad725982c0c8c553a4de00259b53af84c4b89fb0c06699',
    },
    {
      id: 'hy-mt2-1.8b-q6_k',
      name: 'Hy-MT2 1.8B',
      quantization: 'Q6_K',
      repo: 'tencent/Hy-MT2-1.8B-GGUF',
      revision: 'a0c709d9fac510f2c807aa3af52872340dc37a4a',
      filename: 'Hy-MT2-1.8B-Q6_K.gguf',
      bytes: 1_474_785_120,
      sha256: 'd98fe604dec1f28f58f80d7d560f7177e584d3b8e5835862687660e5ff97cb40',
    },
    {
      id: 'hy-mt2-1.8b-q8_0',
      name: 'Hy-MT2 1.8B',
      quantization: 'Q8_0',
      repo: 'tencent/Hy-MT2-1.8B-GGUF',
      revision: 'a0c709d9fac510f2c807aa3af52872340dc37a4a',
      filename: 'Hy-MT2-1.8B-Q8_0.gguf',
      bytes: 1_908_528_192,
      sha256: '5c3fe0b1408a5ceb0143184ef247b11b579c525f4b02b060e6c851bb76fef1a4',
    },
    {
      id: 'hy-mt2-7b-q4_k_m',
      name: 'Hy-MT2 7B',
      quantization: 'Q4_K_M',
      repo: 'tencent/Hy-MT2-7B-GGUF',
      revision: 'ab8472660ac61fac25f1af43fac2599d52a8a775',
      filename: 'Hy-MT2-7B-Q4_K_M.gguf',
      bytes: 4_624_648_896,
      sha256: '9f96256500f3fc1ab4d64336b58f52a949a95ad7516b0c229476eef782f9f77b',
    },
    {
      id: 'hy-mt2-7b-q6_k',
      name: 'Hy-MT2 7B',
      quantization: 'Q6_K',
      repo: 'tencent/Hy-MT2-7B-GGUF',
      revision: 'ab8472660ac61fac25f1af43fac2599d52a8a775',
      filename: 'HY-MT2-7B-Q6_K.gguf',
      bytes: 6_164_482_720,
      sha256: '88ef0aba59952a4cfe4be36cb5baf797dbb370bc60e9dcbd7297036021e52831',
    },
    {
      id: 'hy-mt2-7b-q8_0',
      name: 'Hy-MT2 7B',
      quantization: 'Q8_0',
      repo: 'tencent/Hy-MT2-7B-GGUF',
      revision: 'ab8472660ac61fac25f1af43fac2599d52a8a775',
      filename: 'HY-MT2-7B-Q8_0.gguf',
      bytes: 7_981_928_896,
      sha256: '58b3ad55dd6f6fa08c695cddc34fb5f8f708a844f78ae10508071914b0ed67c0',
    },
  ],
};

// The catalogue model of an id, if the id is one of the six.
export function catalogModel(id: string): TranslationModel | undefined {
  return translationCatalog.models.find((model) => model.id === id);
}

// A model's label in the choice: name, quantization and size in decimal
// gigabytes with two decimals ("Hy-MT2 1.8B · Q4_K_M · 1.13 GB").
export function modelLabel(model: TranslationModel): string {
  return [model.name, model.quantization, `${(model.bytes / 1e9).toFixed(2)} GB`].join(' · ');
}
